#pragma once

#include "script/engine.h"

// getURL's addresses go to the desktop's browser or mail program.
class DesktopUrlOpener final : public swf::script::UrlOpener
{
public:
    void open(const std::string &url) override;
};
