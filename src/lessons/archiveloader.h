#pragma once

#include "script/dataloader.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <string>

// What a movie on the stage loads by a relative name (loadMovie, ImportAssets, LoadVars, XML,
// loadVariables) comes out of the course archive the movie itself came from, by movie name:
// exactly, then without regard to case. Nothing is fetched from anywhere else.
class ArchiveDataLoader final : public swf::script::DataLoader
{
public:
    ArchiveDataLoader(QString dataPath, QString indexPath);
    std::optional<std::string> load(const std::string &url) override;

    // The movie name a script's address stands for: its last part ("lessons/Aula1.swf?x=1" is
    // "Aula1.swf"), since the archive keeps its movies by name alone. Nothing for addresses
    // with a scheme (http:, file:...), absolute paths, and names that are no file's.
    static std::optional<QByteArray> movieNameOf(const std::string &url);

private:
    QString m_dataPath;
    QString m_indexPath;
};
