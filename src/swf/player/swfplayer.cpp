// Placeholder translation unit until the player lands.
namespace swf {
int playerVersion() { return 0; }
} // namespace swf
