// Placeholder translation unit until the renderer lands.
namespace swf {
int renderVersion() { return 0; }
} // namespace swf
