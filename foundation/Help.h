#pragma once

// The program's help: HTML pages in the program folder's Help folder, opened
// in the user's browser. The core has no toolkit, so the user interface
// registers the function that opens a URL (xdg-open or its toolkit's way);
// until it does, a help request does nothing. A page that does not exist is
// not opened either. No error is shown.

#include <functional>
#include <string>

// Opens a file: URL in the browser; true when it was handed on.
using HelpOpener = std::function<bool(const std::string& url)>;

// Registers the opener (an empty function removes it).
void SetHelpOpener(HelpOpener opener);

// Page that ShowHelpContents opens.
constexpr char kHelpContentsPage[] = "index.htm";

// "file://" followed by the path with every byte other than ASCII letters,
// digits, "-._~" and '/' percent-encoded, then '#' and the anchor (encoded the
// same way) when the anchor is not empty.
std::string MakeHelpFileUrl(const std::string& path, const std::string& anchor);

// The file: URL of a help topic: the page's path in the program folder's Help
// folder, percent-encoded, followed by the topic's "#anchor" if it has one.
// Empty when the topic names no plain page of that folder (empty, a path, a
// hidden name) or the page does not exist.
std::string GetHelpTopicUrl(const std::string& topic);
// The same for a help folder given by its path (ending in '/').
std::string GetHelpTopicUrlIn(const std::string& helpFolder, const std::string& topic);

// Opens the help at its contents page. True when the page was handed to the
// opener and the opener accepted it.
bool ShowHelpContents();
// Opens one topic, a page name with an optional anchor such as
// "creating_filters.htm#values". True as for ShowHelpContents.
bool ShowHelpTopic(const std::string& topic);
