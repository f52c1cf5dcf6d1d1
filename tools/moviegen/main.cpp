// moviegen: builds a SWF movie from its description.
//   moviegen DESCRIPTION.json OUTPUT.swf [--depfile FILE]
#include "moviebuilder.h"

#include "format/writer.h"

#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QSaveFile>

#include <cstdio>

int main(int argc, char **argv)
{
    // Glyph outlines and SVG drawing need the GUI library, never a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // Qt takes the options it knows out of arguments(), and mid(1) then drops the program name, so
    // what stays is this tool's own.
    QStringList args = app.arguments().mid(1);
    QString depfile;
    if (const qsizetype i = args.indexOf(QStringLiteral("--depfile")); i >= 0 && i + 1 < args.size()) {
        depfile = args[i + 1];
        // Flag and value go together, so the option may stand before, between or after the two
        // paths and the count below still sees just the paths.
        args.remove(i, 2);
    }
    if (args.size() != 2) {
        std::fprintf(stderr, "usage: moviegen DESCRIPTION.json OUTPUT.swf [--depfile FILE]\n");
        return 2;
    }
    const moviegen::MovieResult result = moviegen::buildMovie(args[0]);
    if (!result.error.isEmpty() || !result.movie) {
        std::fprintf(stderr, "moviegen: %s\n", qPrintable(result.error));
        return 1;
    }
    // The whole movie is encoded in memory first, so an encoding error ends the run before the
    // output file is opened.
    const auto written = swf::writeMovie(*result.movie);
    if (!written) {
        std::fprintf(stderr, "moviegen: %s: %s\n", qPrintable(args[0]), written.error().c_str());
        return 1;
    }
    // QSaveFile writes to a temporary file and puts it in place on commit, so a failed write
    // leaves an earlier movie as it was.
    QSaveFile out(args[1]);
    if (!out.open(QIODevice::WriteOnly)
        || out.write(reinterpret_cast<const char *>(written->data()), qint64(written->size())) != qint64(written->size())
        || !out.commit()) {
        std::fprintf(stderr, "moviegen: cannot write %s\n", qPrintable(args[1]));
        return 1;
    }
    if (!depfile.isEmpty()) {
        // The build reruns the generator when any file it read changes.
        QSaveFile dep(depfile);
        if (!dep.open(QIODevice::WriteOnly)) {
            std::fprintf(stderr, "moviegen: cannot write %s\n", qPrintable(depfile));
            return 1;
        }
        auto escaped = [](QString path) { return path.replace(QLatin1Char(' '), QLatin1String("\\ ")); };
        QByteArray text = escaped(QFileInfo(args[1]).absoluteFilePath()).toUtf8() + ":";
        for (const QString &input : result.inputs)
            text += " \\\n  " + escaped(input).toUtf8();
        text += "\n";
        dep.write(text);
        dep.commit();
    }
    return 0;
}
