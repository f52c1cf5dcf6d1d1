// Placeholder translation unit until the reader lands.
namespace swf {
int formatVersion() { return 0; }
} // namespace swf
