// The generated idle animation and the packed sample course, read back with the project's own
// SWF reader and archive code.
#include "moviearchive.h"

#include "format/actions.h"
#include "format/jpeg.h"
#include "format/reader.h"

#include <QByteArray>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

namespace {

// An unopenable file yields the same empty array as an empty one, so a caller that must tell the
// two apart from real content tests for emptiness or lets the SWF reader reject it.
QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The span borrows the array's memory without a copy, so the array has to live at least until
// readMovie returns. A temporary passed by the caller does, since it lasts to the end of the full
// expression.
swf::ReadResult readSwf(const QByteArray &bytes)
{
    return swf::readMovie(std::span<const uint8_t>(reinterpret_cast<const uint8_t *>(bytes.constData()), std::size_t(bytes.size())));
}

// The pointers lead into the given tag list, in stream order, and dangle once that list is changed
// or destroyed. The search stays on one level: tags inside a sprite are reached by passing that
// sprite's controlTags.
template <typename T>
std::vector<const T *> bodiesOf(const std::vector<swf::Tag> &tags)
{
    std::vector<const T *> out;
    for (const swf::Tag &tag : tags) {
        if (const auto *body = std::get_if<T>(&tag.body))
            out.push_back(body);
    }
    return out;
}

// Frames are counted on one level. A sprite's own ShowFrame tags sit in its controlTags and add
// nothing to the root count, which is why the root and each sprite can be compared with their own
// declared frame counts.
int showFrames(const std::vector<swf::Tag> &tags)
{
    return int(std::count_if(tags.begin(), tags.end(), [](const swf::Tag &t) { return std::holds_alternative<swf::ShowFrame>(t.body); }));
}

// The movie's static texts as strings, one line per baseline; runs that start clear of the end
// of the previous run on the same line are set apart by a space.
QStringList textsOf(const swf::Movie &movie)
{
    // Fonts are gathered before any text is decoded, because a glyph index means nothing without
    // the code table of its font. If two definitions share an id, the later one is kept.
    std::map<uint16_t, const swf::DefineFont2 *> fonts;
    for (const auto *font : bodiesOf<swf::DefineFont2>(movie.tags))
        fonts[font->fontId] = font;
    QStringList out;
    for (const auto *text : bodiesOf<swf::DefineText>(movie.tags)) {
        QString s;
        const swf::DefineFont2 *font = nullptr;
        int x = 0, y = 0;
        bool first = true;
        for (const swf::TextRecord &r : text->textRecords) {
            // A record without a font id goes on with the font of the record before it. An id with
            // no matching font clears the pointer, and its glyphs then come out as U+FFFD instead
            // of being read from the wrong table.
            if (r.fontId)
                font = fonts.count(*r.fontId) ? fonts[*r.fontId] : nullptr;
            // Offsets are optional too: a missing one leaves the pen where the last glyph's
            // advance put it, so such a run joins the previous one without a space.
            const int nextY = r.yOffset ? r.yOffset->value : y;
            const int nextX = r.xOffset ? r.xOffset->value : x;
            // A baseline shift no larger than the text height stays on the line. With a height of
            // 300 twips, a shift of 100 adds no line break, so a raised exponent follows its base
            // directly and a power of ten reads "105", as in the phrases below. Sideways, x holds
            // the end of the previous run: if that is 1000, a run at 1005 is joined and one at
            // 1011 gets a space, half a pixel (10 twips) being the slack for rounding.
            if (!first && std::abs(nextY - y) > r.textHeight.value)
                s += QLatin1Char('\n');
            else if (!first && nextX > x + 10)
                s += QLatin1Char(' ');
            first = false;
            x = nextX;
            y = nextY;
            for (const swf::GlyphEntry &g : r.glyphEntries) {
                // The index is checked against the code table, and a miss leaves a visible U+FFFD
                // that the phrase test can look for, where skipping it would hide the lost letter.
                if (font && g.glyphIndex < font->codeTable.size())
                    s += QChar(font->codeTable[g.glyphIndex]);
                else
                    s += QChar(0xFFFD);
                x += g.glyphAdvance;
            }
        }
        // Both steps let the expected phrases be written with plain single spaces: unbreakable
        // spaces become ordinary ones first, so that the collapse of repeated spaces covers them
        // as well.
        s.replace(QChar(0x00A0), QLatin1Char(' '));
        static const QRegularExpression spaces(QStringLiteral(" {2,}"));
        out.append(s.replace(spaces, QStringLiteral(" ")));
    }
    return out;
}

// Each character placed is defined earlier; each text's glyphs exist in its font.
void expectReferencesResolve(const std::vector<swf::Tag> &tags, std::set<uint16_t> &defined, const char *where)
{
    // The glyph counts start empty in each call, while `defined` is the caller's set and is passed
    // on into sprites, so a sprite may place characters defined before it at the root. A sprite's
    // own id is added after its control tags have been checked, so one that places itself is
    // reported.
    std::map<uint16_t, std::size_t> glyphCounts;
    for (const swf::Tag &tag : tags) {
        // A failed ASSERT inside this lambda returns from the lambda alone. The loop goes on with
        // the next tag, so one run can report several broken references.
        std::visit([&](const auto &body) {
            using T = std::decay_t<decltype(body)>;
            if constexpr (std::is_same_v<T, swf::DefineShape>) defined.insert(body.shapeId);
            else if constexpr (std::is_same_v<T, swf::DefineFont2>) { defined.insert(body.fontId); glyphCounts[body.fontId] = body.glyphShapes.size(); }
            else if constexpr (std::is_same_v<T, swf::DefineText>) {
                // The font carries over between records, as in textsOf. A text whose first record
                // names no font is looked up under id 0 and fails unless a character with that id
                // has been defined.
                uint16_t font = 0;
                for (const swf::TextRecord &r : body.textRecords) {
                    if (r.fontId)
                        font = *r.fontId;
                    ASSERT_TRUE(defined.count(font)) << where << ": text " << body.characterId << " uses font " << font;
                    for (const swf::GlyphEntry &g : r.glyphEntries)
                        ASSERT_LT(g.glyphIndex, glyphCounts[font]) << where;
                }
                // The text's id is added even though nothing in this list may place it yet; order
                // matters, since a placement is checked against what the set holds at that moment.
                defined.insert(body.characterId);
            }
            else if constexpr (std::is_same_v<T, swf::DefineEditText>) {
                if (body.fontId)
                    EXPECT_TRUE(defined.count(*body.fontId)) << where << ": field " << body.characterId << " uses font " << *body.fontId;
                defined.insert(body.characterId);
            }
            else if constexpr (std::is_same_v<T, swf::DefineSprite>) { expectReferencesResolve(body.controlTags, defined, where); defined.insert(body.spriteId); }
            else if constexpr (std::is_same_v<T, swf::DefineButton2>) {
                for (const swf::ButtonRecord &r : body.characters)
                    EXPECT_TRUE(defined.count(r.characterId)) << where << ": button " << body.buttonId << " state " << r.characterId;
                defined.insert(body.buttonId);
            }
            else if constexpr (std::is_same_v<T, swf::DefineBitsJPEG2>) defined.insert(body.characterId);
            else if constexpr (std::is_same_v<T, swf::DefineBitsLossless>) defined.insert(body.characterId);
            else if constexpr (std::is_same_v<T, swf::PlaceObject2>) {
                // A placement without a character id changes what already sits at its depth, so
                // there is no reference to check.
                if (body.characterId)
                    EXPECT_TRUE(defined.count(*body.characterId)) << where << ": placed " << *body.characterId << " before its definition";
            }
        }, tag.body);
    }
}

// ---------------------------------------------------------------------------------------------
// The idle animation

class IdleMovie : public ::testing::Test
{
protected:
    // The movie is read and parsed once for the whole suite, and the tests share the result, so
    // they must treat it as read-only. A file that cannot be read gives an empty array, which is
    // why the tests begin by asserting ok() before touching the movie.
    static void SetUpTestSuite()
    {
        bytes = new QByteArray(readFile(QStringLiteral(LUMORA_IDLE_MOVIE)));
        result = new swf::ReadResult(readSwf(*bytes));
    }
    static void TearDownTestSuite()
    {
        delete result;
        delete bytes;
    }
    // These are pointers so that nothing is loaded during static initialisation; they are null
    // until SetUpTestSuite runs and are freed in TearDownTestSuite.
    static QByteArray *bytes;
    static swf::ReadResult *result;
};
QByteArray *IdleMovie::bytes = nullptr;
swf::ReadResult *IdleMovie::result = nullptr;

TEST_F(IdleMovie, HeaderIsTheIdleAnimations)
{
    ASSERT_TRUE(result->ok()) << result->error->message;
    EXPECT_TRUE(result->movie.warnings.empty());
    const swf::Header &h = result->movie.header;
    // FWS is the signature of an uncompressed movie. That makes the length in the header
    // comparable with the size of the file; in a compressed movie the header gives the unpacked
    // length.
    EXPECT_EQ(bytes->left(3), QByteArray("FWS"));
    EXPECT_EQ(h.version, 4);
    EXPECT_EQ(h.fileLength, uint32_t(bytes->size()));
    EXPECT_EQ(h.frameSize.xMin.value, 0);
    // Sizes are in twips, 20 to a pixel: 11000 / 20 = 550 pixels wide and 6000 / 20 = 300 high.
    EXPECT_EQ(h.frameSize.xMax.value, 11000);
    EXPECT_EQ(h.frameSize.yMin.value, 0);
    EXPECT_EQ(h.frameSize.yMax.value, 6000);
    // The rate is fixed point with eight fraction bits, so 12 frames a second is stored as 3072.
    // The 704 frames then last a little under 59 seconds.
    EXPECT_EQ(h.frameRate, 12 << 8);
    EXPECT_EQ(h.frameCount, 704);
    // The header's frame count is a separate number from the ShowFrame tags actually present, so
    // both are checked against 704.
    EXPECT_EQ(showFrames(result->movie.tags), 704);
    ASSERT_FALSE(result->movie.tags.empty());
    const auto *background = std::get_if<swf::SetBackgroundColor>(&result->movie.tags.front().body);
    ASSERT_NE(background, nullptr);
    EXPECT_EQ(background->backgroundColor, (swf::Rgba{255, 255, 255, 255}));
}

TEST_F(IdleMovie, ThreeEmbeddedFontsAndStaticText)
{
    ASSERT_TRUE(result->ok());
    // Name, bold and italic form the key together, because the regular and the bold Liberation
    // Sans share a name and would otherwise count as one.
    std::set<std::tuple<std::string, bool, bool>> fonts;
    std::set<uint16_t> fontIds, usedFonts;
    for (const auto *font : bodiesOf<swf::DefineFont2>(result->movie.tags)) {
        fonts.insert({font->fontName, font->fontFlagsBold, font->fontFlagsItalic});
        fontIds.insert(font->fontId);
        EXPECT_FALSE(font->glyphShapes.empty());
        EXPECT_EQ(font->codeTable.size(), font->glyphShapes.size());
        // The layout is optional in the tag, so this assertion has to come before the dereference
        // on the next line. The advance table must run parallel to the glyph list, one entry for
        // each glyph.
        ASSERT_TRUE(font->layout.has_value());
        EXPECT_EQ(font->layout->fontAdvanceTable.size(), font->glyphShapes.size());
    }
    const std::set<std::tuple<std::string, bool, bool>> expected{
        {"Liberation Sans", true, false}, {"Liberation Serif", false, true}, {"Liberation Sans", false, false}};
    EXPECT_EQ(fonts, expected);
    for (const auto *text : bodiesOf<swf::DefineText>(result->movie.tags)) {
        EXPECT_EQ(text->version, 1);
        for (const swf::TextRecord &r : text->textRecords) {
            if (r.fontId)
                usedFonts.insert(*r.fontId);
        }
    }
    // Equality works in both directions: a font that no static text uses fails here, and so does a
    // text that names a font not embedded in the movie.
    EXPECT_EQ(usedFonts, fontIds);
    const QStringList texts = textsOf(result->movie);
    EXPECT_TRUE(texts.contains(QStringLiteral("Estática")));
    EXPECT_TRUE(texts.contains(QStringLiteral("Curso de Física")));
}

TEST_F(IdleMovie, ThreeAnimatedSymbolsOf6And8And61Frames)
{
    ASSERT_TRUE(result->ok());
    // A multiset keeps repeated lengths, so a fourth sprite of, say, 8 frames would make the
    // comparison fail where a plain set would swallow it. The order of the sprites in the file
    // plays no part.
    std::multiset<int> frameCounts;
    for (const auto *sprite : bodiesOf<swf::DefineSprite>(result->movie.tags)) {
        frameCounts.insert(sprite->frameCount);
        EXPECT_EQ(showFrames(sprite->controlTags), sprite->frameCount);
        // Animated: something moves between its frames.
        EXPECT_GT(std::count_if(sprite->controlTags.begin(), sprite->controlTags.end(), [](const swf::Tag &t) {
            // A set move flag means the tag acts on an object already at that depth. First
            // placements do not have it, so a sprite that merely shows its parts is not counted as
            // animated.
            const auto *p = std::get_if<swf::PlaceObject2>(&t.body);
            return p && p->move;
        }), 0);
    }
    EXPECT_EQ(frameCounts, (std::multiset<int>{6, 8, 61}));
}

TEST_F(IdleMovie, VectorOnlyVersion4TagsWithoutSoundBitmapOrScript)
{
    ASSERT_TRUE(result->ok());
    // Tags a version 4 player knows (DefineShape3 for the few translucent strokes of the art).
    const std::set<swf::TagCode> allowed{swf::TagCode::SetBackgroundColor, swf::TagCode::DefineShape, swf::TagCode::DefineShape2,
                                         swf::TagCode::DefineShape3,
                                         swf::TagCode::DefineFont2, swf::TagCode::DefineText, swf::TagCode::DefineSprite,
                                         swf::TagCode::PlaceObject2, swf::TagCode::RemoveObject2, swf::TagCode::ShowFrame,
                                         swf::TagCode::End};
    // The check is held in a std::function so that it can call itself for the tags of a sprite,
    // which the root list does not contain directly.
    std::function<void(const std::vector<swf::Tag> &)> check = [&](const std::vector<swf::Tag> &tags) {
        for (const swf::Tag &tag : tags) {
            EXPECT_TRUE(allowed.count(tag.code)) << swf::tagName(tag.code);
            if (const auto *shape = std::get_if<swf::DefineShape>(&tag.body)) {
                for (const swf::FillStyle &fill : shape->shapes.fillStyles)
                    EXPECT_FALSE(swf::isBitmap(fill.type));
            }
            if (const auto *sprite = std::get_if<swf::DefineSprite>(&tag.body))
                check(sprite->controlTags);
        }
    };
    check(result->movie.tags);
    std::set<uint16_t> defined;
    expectReferencesResolve(result->movie.tags, defined, "fundo.swf");
}

// ---------------------------------------------------------------------------------------------
// The sample course

const QString courseDir = QStringLiteral(LUMORA_COURSE_DIR);

struct CourseMovie
{
    // The name serves both to find the movie in the archive and to mark failures and test names.
    const char *name;
    QStringList labels;
    // Compared with the frame count divided by 12, the frame rate that the same test requires.
    int minimumSeconds;
    QStringList phrases; // texts the movie must show (non-breaking spaces read as spaces)
    // The default lets the movies without such scenes leave this out. The names must be listed in
    // timeline order, because the stops derived from them are compared as an ordered list.
    QStringList waiting = {}; // scenes that stop at their end for the student to answer
};

// The labels are in timeline order and are compared as a whole list, so a scene that is added,
// renamed or moved needs its entry changed here. The phrases may come in any order, but each has
// to lie within one line of a single text block.
const std::vector<CourseMovie> &courseMovies()
{
    static const std::vector<CourseMovie> movies{
        {"2100.swf", {"abertura", "forca", "resultante", "momento", "condicoes", "gangorra", "resumo"}, 150,
         {"Estática dos corpos rígidos", "15 N·m", "ΣF = 0 e ΣM = 0", "dB = (30 · 1,6) / 40 = 1,2 m", "N = (30 + 40) · 9,8 = 686 N"}},
        {"2700.swf", {"abertura", "pressao", "hidrostatica", "empuxo", "flutuacao", "afunda", "resumo"}, 150,
         {"Princípio de Arquimedes", "3 000 Pa", "12 000 Pa", "p = 2,0 × 105 Pa", "60% do bloco", "92%", "50 − 20 = 30 N"}},
        {"e2101.swf", {"enunciado", "forcas", "momentos", "vertical", "verificacao"}, 60,
         {"NB = 1 500 / 6,0 = 250 N", "NA = 600 − 250", "NA = 350 N"}},
        {"e2102.swf", {"enunciado", "forcas", "componentes", "resultado", "angulo"}, 60,
         {"T = 100 N em cada fio", "T = 100 / (2 · 0,866) ≈ 57,7 N"}},
        {"e2103.swf", {"enunciado", "forcas", "momentos", "articulacao", "resposta"}, 60,
         {"T = 320 N", "H = 320 · 0,866 ≈ 277 N", "V = 200 − 160 = 40 N", "= 280 N"}},
        {"e2_03.swf", {"enunciado", "peso", "submerso", "forca", "resposta"}, 60,
         {"P = 140 N", "Vsub = 140 / 10 000 = 0,014 m³", "F = 200 − 140 = 60 N, para baixo"}},
        {"0000.swf", {"estatica1", "estatica2", "respostas", "pratique", "certo", "errado"}, 90,
         {"Exercícios Propostos", "M = 40 · 0,25 = 10 N·m", "d = 0,625 m", "NA = 150 − 52,5 = 97,5 N", "p = 500 / 0,25 = 2 000 Pa",
          "= 3,0 × 105 Pa", "um quarto (25%)", "30 − 12 = 18 N", "Qual é o peso do bloco, em newtons?",
          "Muito bem, as duas respostas estão certas!", "Ainda não: confira as contas e tente de novo."},
         {"pratique", "certo", "errado"}},
    };
    return movies;
}

TEST(CourseArchive, HoldsTheSevenMoviesSomeUnderWindowsPaths)
{
    const QByteArray index = readFile(courseDir + QStringLiteral("/lmr1.dat"));
    const QByteArray data = readFile(courseDir + QStringLiteral("/lmr.dat"));
    ASSERT_FALSE(index.isEmpty());
    // The loop below decodes whole records at fixed steps. This check keeps it from handing a
    // partial record at the end to the decoder.
    ASSERT_EQ(index.size() % MovieArchive::IndexRecordSize, 0);
    QStringList names;
    int windowsPaths = 0;
    qint64 total = 0;
    for (qsizetype at = 0; at < index.size(); at += MovieArchive::IndexRecordSize) {
        const MovieArchive::IndexRecord record = MovieArchive::DecodeIndexRecord(index.constData() + at);
        names.append(QString::fromLatin1(MovieArchive::MovieNameOf(record.storedName)));
        // A stored name with both a drive colon and a backslash counts as a Windows path.
        // MovieNameOf has already reduced it to the bare file name for the list above.
        if (record.storedName.contains('\\') && record.storedName.contains(':'))
            ++windowsPaths;
        EXPECT_GT(record.size, 0);
        total += record.size;
    }
    // Sorting takes the archive's own order out of the comparison. In the sorted list e2_03.swf
    // comes last, since the underscore has a higher code than the digit in e2101.swf.
    names.sort();
    EXPECT_EQ(names, (QStringList{"0000.swf", "2100.swf", "2700.swf", "e2101.swf", "e2102.swf", "e2103.swf", "e2_03.swf"}));
    // Both forms of stored name have to be present: at least two full paths, and at least one name
    // that is not, so that lookups in the sample archive cover both.
    EXPECT_GE(windowsPaths, 2);
    EXPECT_LT(windowsPaths, names.size());
    // The record sizes must add up to the data file exactly, so leftover bytes at its end or a
    // wrong size in the index show up here.
    EXPECT_EQ(total, data.size());
}

class CourseMovieTest : public ::testing::TestWithParam<CourseMovie>
{
protected:
    // Each test extracts its own copy into a fresh temporary folder. A fatal failure in here makes
    // the framework skip the test body, so the tests can use `result` without checking it again.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        const QString target = dir.filePath(QStringLiteral("lmr.ext"));
        // ExtractMovie returns an optional error, so an empty value is the success case; the
        // message is read only when there is one.
        const auto error = ExtractMovie(courseDir + QStringLiteral("/lmr.dat"), courseDir + QStringLiteral("/lmr1.dat"),
                                        QString::fromLatin1(GetParam().name), target);
        ASSERT_FALSE(error.has_value()) << error->message.toStdString();
        bytes = readFile(target);
        result = readSwf(bytes);
        ASSERT_TRUE(result.ok()) << result.error->message;
    }
    // Members are destroyed in reverse order, so the folder is removed after the parsed movie and
    // the bytes are gone.
    QTemporaryDir dir;
    QByteArray bytes;
    swf::ReadResult result;
};

TEST_P(CourseMovieTest, IsAFlash5MovieForTheStage)
{
    const swf::Header &h = result.movie.header;
    EXPECT_TRUE(result.movie.warnings.empty());
    EXPECT_EQ(h.version, 5);
    EXPECT_EQ(h.fileLength, uint32_t(bytes.size()));
    // 778 by 408 pixels, in twips 15560 by 8160. Width and height are compared, so the frame need
    // not start at the origin.
    EXPECT_EQ(h.frameSize.width().value, 778 * 20);
    EXPECT_EQ(h.frameSize.height().value, 408 * 20);
    EXPECT_EQ(h.frameRate, 12 << 8);
    EXPECT_EQ(showFrames(result.movie.tags), h.frameCount);
    // Integer division by the frame rate gives whole seconds: a minimum of 150 needs at least 1800
    // frames, and one of 60 needs 720.
    EXPECT_GE(h.frameCount / 12, GetParam().minimumSeconds);
    std::set<uint16_t> defined;
    expectReferencesResolve(result.movie.tags, defined, GetParam().name);
}

TEST_P(CourseMovieTest, ScenesAreLabelledAndButtonsReachThem)
{
    QStringList labels;
    std::vector<int> sceneStarts;
    std::vector<int> stopFrames;
    // The number of ShowFrame tags passed so far is the zero-based index of the frame being built.
    // Labels and actions come before the ShowFrame that closes their frame, so they are recorded
    // under the right index.
    int frame = 0;
    for (const swf::Tag &tag : result.movie.tags) {
        if (const auto *label = std::get_if<swf::FrameLabel>(&tag.body)) {
            labels.append(QString::fromStdString(label->name));
            sceneStarts.push_back(frame);
        }
        if (const auto *action = std::get_if<swf::DoAction>(&tag.body)) {
            const auto records = swf::parseActions(action->actions);
            ASSERT_TRUE(records.ok());
            // The two records are Stop and the End that closes the list. A frame script with
            // anything more in it fails here, so the root timeline of a course movie may hold
            // nothing but stops.
            ASSERT_EQ(records->size(), 2u);
            EXPECT_EQ(records->front().code, swf::ActionCode::Stop);
            stopFrames.push_back(frame);
        }
        if (std::holds_alternative<swf::ShowFrame>(tag.body))
            ++frame;
    }
    EXPECT_EQ(labels, GetParam().labels);
    ASSERT_FALSE(sceneStarts.empty());
    EXPECT_EQ(sceneStarts.front(), 0);
    // Scenes run on by themselves (the control buttons pause, resume and skip); stops hold the
    // last frame and the ends of the scenes that wait for typed answers.
    std::vector<int> expectedStops;
    for (const QString &scene : GetParam().waiting) {
        const qsizetype i = labels.indexOf(scene);
        ASSERT_GE(i, 0) << scene.toStdString();
        // A scene ends on the frame before the next one starts, or on the movie's last frame if it
        // is the final scene. With starts at 0, 60 and 100, the first scene ends at 59.
        expectedStops.push_back(size_t(i + 1) < sceneStarts.size() ? sceneStarts[size_t(i + 1)] - 1 : frame - 1);
    }
    // The last frame is added unless a waiting scene already ends there. In 0000.swf "errado" is
    // both the last scene and a waiting one, and adding the frame again would make the list one
    // entry too long.
    if (expectedStops.empty() || expectedStops.back() != frame - 1)
        expectedStops.push_back(frame - 1);
    EXPECT_EQ(stopFrames, expectedStops);

    // The control buttons: previous, pause, play, next; every label they name exists.
    std::set<swf::ActionCode> codes;
    const auto buttons = bodiesOf<swf::DefineButton2>(result.movie.tags);
    EXPECT_GE(buttons.size(), 4u);
    for (const auto *button : buttons) {
        EXPECT_EQ(button->characters.size(), 4u);
        ASSERT_EQ(button->actions.size(), 1u);
        const auto records = swf::parseActions(button->actions.front().actions);
        ASSERT_TRUE(records.ok());
        for (const swf::ActionRecord &r : *records) {
            codes.insert(r.code);
            if (r.code == swf::ActionCode::GoToLabel) {
                // The payload is the label followed by a zero byte, and the length less one leaves
                // that terminator out; otherwise the name would never match an entry of `labels`.
                const QString target = QString::fromLatin1(reinterpret_cast<const char *>(r.payload.data()), qsizetype(r.payload.size()) - 1);
                EXPECT_TRUE(labels.contains(target)) << target.toStdString();
            }
        }
    }
    // The codes were pooled over all the buttons, so this asks that the set of buttons as a whole
    // can play, stop and jump.
    for (const swf::ActionCode code : {swf::ActionCode::Play, swf::ActionCode::Stop, swf::ActionCode::GoToLabel})
        EXPECT_TRUE(codes.count(code)) << swf::actionName(code);
}

TEST_P(CourseMovieTest, ShowsItsWorkedPhysicsInPortuguese)
{
    const QStringList texts = textsOf(result.movie);
    ASSERT_FALSE(texts.isEmpty());
    // Joining with a line break keeps a phrase from matching across the end of one text and the
    // start of the next.
    const QString all = texts.join(QLatin1Char('\n'));
    // textsOf writes U+FFFD for a glyph it cannot map, so its absence shows that the whole text
    // could be decoded.
    EXPECT_FALSE(all.contains(QChar(0xFFFD)));
    for (const QString &phrase : GetParam().phrases)
        EXPECT_TRUE(all.contains(phrase)) << GetParam().name << ": \"" << phrase.toStdString() << "\" not found";
    // Drawn as Flash 5 lessons were: gradients, embedded fonts, buttons over vector shapes.
    bool gradient = false;
    // One gradient fill anywhere at the root is enough; shapes need not all have one.
    for (const auto *shape : bodiesOf<swf::DefineShape>(result.movie.tags)) {
        for (const swf::FillStyle &fill : shape->shapes.fillStyles)
            gradient = gradient || swf::isGradient(fill.type);
    }
    EXPECT_TRUE(gradient);
    EXPECT_GE(bodiesOf<swf::DefineFont2>(result.movie.tags).size(), 2u);
}

INSTANTIATE_TEST_SUITE_P(SampleCourse, CourseMovieTest, ::testing::ValuesIn(courseMovies()),
                         [](const ::testing::TestParamInfo<CourseMovie> &info) {
                             // The framework accepts only letters, digits and underscores in these
                             // names, so the extension and its dot are cut off: "2100.swf" becomes
                             // "m2100".
                             std::string name = info.param.name;
                             name = name.substr(0, name.find('.'));
                             return "m" + name;
                         });

TEST(CourseExtras, LessonsCarrySpritesAndThePictureDecodes)
{
    int sprites = 0, pictures = 0;
    for (const char *name : {"2100.swf", "2700.swf"}) {
        // A folder for each pass lets both movies use the same target name without meeting each
        // other's file.
        QTemporaryDir dir;
        const QString target = dir.filePath(QStringLiteral("lmr.ext"));
        ASSERT_FALSE(ExtractMovie(courseDir + "/lmr.dat", courseDir + "/lmr1.dat", QString::fromLatin1(name), target).has_value());
        const swf::ReadResult r = readSwf(readFile(target));
        ASSERT_TRUE(r.ok());
        sprites += int(bodiesOf<swf::DefineSprite>(r.movie.tags).size());
        for (const auto *jpeg : bodiesOf<swf::DefineBitsJPEG2>(r.movie.tags)) {
            const auto decoded = swf::decodeJpeg(jpeg->imageData);
            ASSERT_TRUE(decoded.ok()) << decoded.error();
            EXPECT_EQ(decoded->width, 240u);
            EXPECT_EQ(decoded->height, 160u);
            ++pictures;
        }
    }
    // Both totals run over the two lessons together: at least two sprites between them, and
    // exactly one picture, whichever lesson holds it.
    EXPECT_GE(sprites, 2);
    EXPECT_EQ(pictures, 1);
}

} // namespace
