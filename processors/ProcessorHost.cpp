/*
 * Copies the extension lists and visit options into a fresh settings object; fields not assigned
 * here, such as the memory limits and worker settings, keep their struct defaults.
 */
#include "processors/ProcessorHost.h"

#include "settings/Options.h"

AnalyzerSettings AnalyzerSettings::FromOptions(const COptions& options)
{
    AnalyzerSettings settings;
    settings.imageExtensions = options.ImageExtensions;
    settings.downloadExtensions = options.DownloadExtensions;
    settings.pageExtensions = options.PageExtensions;
    settings.visitTimeoutMinutes = options.VisitTimeout;
    settings.adaptiveVisitClosing = options.AdaptiveVisitClosing;
    settings.spidersAsVisitors = options.SpidersAsVisitors;
    return settings;
}
