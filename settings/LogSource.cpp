#include "settings/LogSource.h"

#include <string>

namespace {

// The Apache presets; inner quotes keep their backslash, which the format
// parser reads as a plain quote.
const char kCombined[] = "%h %l %u %t \\\"%r\\\" %>s %b \\\"%{Referer}i\\\" \\\"%{User-Agent}i\\\"";
const char kCommon[] = "%h %l %u %t \\\"%r\\\" %>s %b";
const char kVirtualHostCombined[] =
    "%v %h %l %u %t \\\"%r\\\" %>s %b \\\"%{Referer}i\\\" \\\"%{User-Agent}i\\\"";

} // namespace

void CLogFormat::GetApacheFormat(bool& domainFlag, std::string& format, int32_t& separator) const
{
    domainFlag = false;
    format.clear();
    separator = SeparatorSpace;
    if (Format != Apache)
        return;
    switch (FormatSubType) {
    case 0:
        domainFlag = true;
        break;
    case 1:
        format = kCombined;
        break;
    case 2:
        format = kCommon;
        break;
    case 3:
        format = kVirtualHostCombined;
        break;
    case 4:
        format = kCombined;
        domainFlag = true;
        break;
    case CustomSubType:
        format = CustomFormat;
        domainFlag = FileNameIncludesDomain;
        separator = FieldSeparator;
        break;
    default:
        break;
    }
}

std::string CLogFormat::GetKeyText() const
{
    switch (Format) {
    case Apache: {
        std::string text = std::to_string(Format) + ";" + std::to_string(FormatSubType);
        if (FormatSubType == CustomSubType) {
            text += FileNameIncludesDomain ? ";1" : ";0";
            if (FieldSeparator != 0)
                text += ";" + std::to_string(FieldSeparator);
            std::string custom = CustomFormat;
            for (char& c : custom)
                if (c == ';')
                    c = '\x01';
            text += ";" + custom;
        }
        return text;
    }
    case IIS:
    case AmazonS3:
    case AmazonELB:
        return std::to_string(Format);
    default:
        // Auto, and any value the editor never produces, identify no format.
        return std::string();
    }
}
