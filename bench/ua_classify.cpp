// ua_classify FILE: classifies user agents, one per line, with the rule files
// of the data folder (or of the program folder when the data folder has none
// yet) and prints operating system, browser, device type and spider per line,
// separated by tabs. On stderr: lookups per second with and without the result
// cache. Options: --config DIR names the folder that holds the rule files;
// --names prints the names without their versions. Also on stderr: the
// expressions of each table that the one-pass engine does not take.

#include "settings/AgentRules.h"
#include "settings/Referrer.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

bool FileExists(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string ExeFolder()
{
    char buffer[4096];
    const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0)
        return "./";
    std::string path(buffer, static_cast<std::size_t>(n));
    return path.substr(0, path.rfind('/') + 1);
}

std::string FindConfigFolder()
{
    std::string base;
    const char* xdg = std::getenv("XDG_DATA_HOME");
    if (xdg && xdg[0] == '/')
        base = xdg;
    else if (const char* home = std::getenv("HOME"))
        base = std::string(home) + "/.local/share";
    const std::string candidates[] = {
        base.empty() ? std::string() : base + "/Norvale Lite/Config/",
        ExeFolder() + "Config/",
        ExeFolder() + "../share/norvale-lite/Config/",
    };
    for (const std::string& folder : candidates) {
        if (!folder.empty() && FileExists(folder + "Browsers.cfg"))
            return folder;
    }
    return {};
}

} // namespace

int main(int argc, char** argv)
{
    std::string config;
    std::string input;
    bool withVersion = true;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--config" && i + 1 < argc)
            config = std::string(argv[++i]) + "/";
        else if (arg == "--names")
            withVersion = false;
        else
            input = arg;
    }
    if (input.empty()) {
        std::fprintf(stderr, "usage: ua_classify [--config DIR] [--names] FILE\n");
        return 2;
    }
    if (config.empty())
        config = FindConfigFolder();
    if (config.empty()) {
        std::fprintf(stderr, "ua_classify: no folder with the rule files found\n");
        return 1;
    }

    const char* files[4] = {"OperatingSystems.cfg", "Browsers.cfg", "DeviceTypes.cfg", "Spiders.cfg"};
    CAgentRuleTable tables[4];
    for (int t = 0; t < 4; ++t) {
        if (!tables[t].LoadFile(config + files[t]))
            std::fprintf(stderr, "ua_classify: no rules in %s%s\n", config.c_str(), files[t]);
    }

    // The expressions the one-pass engine does not take are run in turn.
    for (int t = 0; t < 4; ++t) {
        const std::vector<std::size_t> outside = tables[t].RulesOutsidePrefilter();
        std::fprintf(stderr, "%s: %zu expressions outside the one-pass engine\n", files[t], outside.size());
        for (const std::size_t rule : outside)
            std::fprintf(stderr, "  %s\n", tables[t].GetRule(rule)->GetKey().c_str());
    }

    std::ifstream in(input, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "ua_classify: cannot read %s\n", input.c_str());
        return 1;
    }
    std::vector<std::string> agents;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        agents.push_back(std::move(line));
    }

    using Clock = std::chrono::steady_clock;
    std::size_t sink = 0;
    const auto start = Clock::now();
    for (const std::string& agent : agents) {
        for (const CAgentRuleTable& table : tables)
            sink += table.LookupUncached(agent).size();
    }
    const double uncached = std::chrono::duration<double>(Clock::now() - start).count();

    // With the cache, as an analysis uses the tables: every line is looked
    // up in turn, so repeated agents are answered from the cache.
    const auto cachedStart = Clock::now();
    for (const std::string& agent : agents) {
        for (CAgentRuleTable& table : tables)
            sink += table.Lookup(agent).size();
    }
    const double cached = std::chrono::duration<double>(Clock::now() - cachedStart).count();

    std::string out;
    for (const std::string& agent : agents) {
        for (int t = 0; t < 4; ++t) {
            std::string result = tables[t].Lookup(agent);
            ApplyVersionSep(result, withVersion);
            if (t > 0)
                out += '\t';
            out += result;
        }
        out += '\n';
    }
    std::fwrite(out.data(), 1, out.size(), stdout);

    const double lookups = 4.0 * static_cast<double>(agents.size());
    std::fprintf(stderr, "%zu agents, %.0f lookups\n", agents.size(), lookups);
    std::fprintf(stderr, "without result cache: %.0f lookups/s\n", uncached > 0 ? lookups / uncached : 0.0);
    std::fprintf(stderr, "with result cache:    %.0f lookups/s\n", cached > 0 ? lookups / cached : 0.0);
    return sink == static_cast<std::size_t>(-1) ? 1 : 0;
}
