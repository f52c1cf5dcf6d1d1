/*
 * Turns enum values from a movie into text for people and, for sound rates, into a number to
 * calculate with. Each function is a single switch over its argument, with a fallback return after
 * it for a value that matches no case. They share no state and do not call each other, so they can
 * be called in any order and from several threads. The strings are literals: they last as long as
 * the program, and a caller must not free or modify them.
 */
#include "types.h"

namespace swf {

// Each string repeats the spelling of its enumerator, so renaming one means changing both halves
// of its case. The result is never null.
const char *tagName(TagCode code)
{
    // There is no default label, so a compiler that checks switches over enums can warn when a new
    // enumerator has no case here.
    switch (code) {
    case TagCode::End: return "End";
    case TagCode::ShowFrame: return "ShowFrame";
    case TagCode::DefineShape: return "DefineShape";
    case TagCode::PlaceObject: return "PlaceObject";
    case TagCode::RemoveObject: return "RemoveObject";
    case TagCode::DefineBits: return "DefineBits";
    case TagCode::DefineButton: return "DefineButton";
    case TagCode::JPEGTables: return "JPEGTables";
    case TagCode::SetBackgroundColor: return "SetBackgroundColor";
    case TagCode::DefineFont: return "DefineFont";
    case TagCode::DefineText: return "DefineText";
    case TagCode::DoAction: return "DoAction";
    case TagCode::DefineFontInfo: return "DefineFontInfo";
    case TagCode::DefineSound: return "DefineSound";
    case TagCode::StartSound: return "StartSound";
    case TagCode::DefineButtonSound: return "DefineButtonSound";
    case TagCode::SoundStreamHead: return "SoundStreamHead";
    case TagCode::SoundStreamBlock: return "SoundStreamBlock";
    case TagCode::DefineBitsLossless: return "DefineBitsLossless";
    case TagCode::DefineBitsJPEG2: return "DefineBitsJPEG2";
    case TagCode::DefineShape2: return "DefineShape2";
    case TagCode::DefineButtonCxform: return "DefineButtonCxform";
    case TagCode::Protect: return "Protect";
    case TagCode::PlaceObject2: return "PlaceObject2";
    case TagCode::RemoveObject2: return "RemoveObject2";
    case TagCode::DefineShape3: return "DefineShape3";
    case TagCode::DefineText2: return "DefineText2";
    case TagCode::DefineButton2: return "DefineButton2";
    case TagCode::DefineBitsJPEG3: return "DefineBitsJPEG3";
    case TagCode::DefineBitsLossless2: return "DefineBitsLossless2";
    case TagCode::DefineEditText: return "DefineEditText";
    case TagCode::DefineSprite: return "DefineSprite";
    case TagCode::ProductInfo: return "ProductInfo";
    case TagCode::FrameLabel: return "FrameLabel";
    case TagCode::SoundStreamHead2: return "SoundStreamHead2";
    case TagCode::DefineMorphShape: return "DefineMorphShape";
    case TagCode::DefineFont2: return "DefineFont2";
    case TagCode::ExportAssets: return "ExportAssets";
    case TagCode::ImportAssets: return "ImportAssets";
    case TagCode::EnableDebugger: return "EnableDebugger";
    case TagCode::DoInitAction: return "DoInitAction";
    case TagCode::DefineVideoStream: return "DefineVideoStream";
    case TagCode::VideoFrame: return "VideoFrame";
    case TagCode::DefineFontInfo2: return "DefineFontInfo2";
    case TagCode::EnableDebugger2: return "EnableDebugger2";
    case TagCode::ScriptLimits: return "ScriptLimits";
    case TagCode::SetTabIndex: return "SetTabIndex";
    case TagCode::FileAttributes: return "FileAttributes";
    case TagCode::PlaceObject3: return "PlaceObject3";
    case TagCode::ImportAssets2: return "ImportAssets2";
    case TagCode::DefineFontAlignZones: return "DefineFontAlignZones";
    case TagCode::CSMTextSettings: return "CSMTextSettings";
    case TagCode::DefineFont3: return "DefineFont3";
    case TagCode::SymbolClass: return "SymbolClass";
    case TagCode::Metadata: return "Metadata";
    case TagCode::DefineScalingGrid: return "DefineScalingGrid";
    case TagCode::DoABC: return "DoABC";
    case TagCode::DefineShape4: return "DefineShape4";
    case TagCode::DefineMorphShape2: return "DefineMorphShape2";
    }
    // Reached by a code without a case. The number itself is lost here, so a caller that wants to
    // show it must print the code as well.
    return "Unknown";
}

// Unlike the tag names, these are display labels that differ from the enumerators, as in "PCM
// (little-endian)" for UncompressedLittleEndian.
const char *soundFormatName(SoundFormat format)
{
    switch (format) {
    case SoundFormat::UncompressedNativeEndian: return "PCM (native order)";
    case SoundFormat::Adpcm: return "ADPCM";
    case SoundFormat::Mp3: return "MP3";
    case SoundFormat::UncompressedLittleEndian: return "PCM (little-endian)";
    case SoundFormat::Nellymoser16kHz: return "Nellymoser 16 kHz";
    case SoundFormat::Nellymoser8kHz: return "Nellymoser 8 kHz";
    case SoundFormat::Nellymoser: return "Nellymoser";
    case SoundFormat::Speex: return "Speex";
    }
    // Lower case, while tagName() falls back to "Unknown"; a comparison with the text must allow
    // for that.
    return "unknown";
}

// Gives whole hertz. Half of 11025 is 5512.5, which an int cannot hold, so the lowest rate is 5512
// and doubling it gives 11024, not 11025.
int soundRateHz(SoundRate rate)
{
    switch (rate) {
    case SoundRate::Rate5512: return 5512;
    case SoundRate::Rate11025: return 11025;
    case SoundRate::Rate22050: return 22050;
    case SoundRate::Rate44100: return 44100;
    }
    // An unmatched value gets the lowest rate, so the result is never zero and can be a divisor.
    // The caller cannot tell this from a real Rate5512.
    return 5512;
}

const char *videoCodecName(VideoCodec codec)
{
    switch (codec) {
    case VideoCodec::SorensonH263: return "Sorenson H.263";
    case VideoCodec::ScreenVideo: return "Screen Video";
    }
    // Same fallback text as soundFormatName(), and likewise never null.
    return "unknown";
}

} // namespace swf
