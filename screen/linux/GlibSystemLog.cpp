#include "linux/GlibSystemLog.h"

#include <glib.h>
#include <unistd.h>

namespace tarvello {
namespace {

GLogLevelFlags glibLevel(SystemLogLevel level) {
    switch (level) {
        case SystemLogLevel::debug:
            return G_LOG_LEVEL_DEBUG;
        case SystemLogLevel::info:
            return G_LOG_LEVEL_INFO;
        case SystemLogLevel::notice:
            return G_LOG_LEVEL_MESSAGE;
        case SystemLogLevel::error:
            return G_LOG_LEVEL_WARNING;  // G_LOG_LEVEL_ERROR would abort the process
    }
    return G_LOG_LEVEL_INFO;
}

// The syslog priority journald files the entry under.
const char* priority(SystemLogLevel level) {
    switch (level) {
        case SystemLogLevel::debug:
            return "7";
        case SystemLogLevel::info:
            return "6";
        case SystemLogLevel::notice:
            return "5";
        case SystemLogLevel::error:
            return "3";
    }
    return "6";
}

}  // namespace

GlibSystemLog::GlibSystemLog(std::string journalSocket) : journalSocket_(std::move(journalSocket)) {}

bool GlibSystemLog::journalPresent() const {
    return !journalSocket_.empty() && access(journalSocket_.c_str(), W_OK) == 0;
}

bool GlibSystemLog::isEnabled(SystemLogLevel level) const {
    if (journalPresent())
        return true;
    // Without the journal, info and debug entries reach standard error only when asked for.
    return !g_log_writer_default_would_drop(glibLevel(level), nullptr);
}

void GlibSystemLog::write(const SystemLogEntry& entry) {
    const GLogField fields[] = {
        {"MESSAGE", entry.message.c_str(), -1},       {"PRIORITY", priority(entry.level), -1},
        {"GLIB_DOMAIN", entry.subsystem.c_str(), -1}, {"SYSLOG_IDENTIFIER", entry.subsystem.c_str(), -1},
        {"CATEGORY", entry.category.c_str(), -1},
    };
    const auto count = G_N_ELEMENTS(fields);
    // Straight to the journal: GLib's default writer drops info entries unless G_MESSAGES_DEBUG names the
    // domain, and these are meant to be there whenever the journal is.
    if (journalPresent() &&
        g_log_writer_journald(glibLevel(entry.level), fields, count, nullptr) == G_LOG_WRITER_HANDLED)
        return;
    g_log_structured_array(glibLevel(entry.level), fields, count);
}

}  // namespace tarvello
