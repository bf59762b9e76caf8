/*
 * Installs a GLib log writer that turns Gtk and Gdk warnings and criticals into GoogleTest
 * failures, then hands every message on to the default writer so it is still logged.
 */
#include "tests/support/gtk_warning_check.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <cstring>

namespace {

// A negative length marks a null-terminated string; other fields are passed over. The empty string
// for a missing key lets callers compare and print without a null check.
const char* Field(const GLogField* fields, gsize count, const char* key) {
    for (gsize i = 0; i < count; ++i) {
        if (std::strcmp(fields[i].key, key) == 0 && fields[i].length < 0)
            return static_cast<const char*>(fields[i].value);
    }
    return "";
}

GLogWriterOutput FailingWriter(GLogLevelFlags level, const GLogField* fields, gsize count, gpointer data) {
    const char* domain = Field(fields, count, "GLIB_DOMAIN");
    const bool toolkit = std::strncmp(domain, "Gtk", 3) == 0 || std::strncmp(domain, "Gdk", 3) == 0;
    if (toolkit && (level & (G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING))) {
        ADD_FAILURE() << domain << ((level & G_LOG_LEVEL_CRITICAL) ? "-CRITICAL: " : "-WARNING: ")
                      << Field(fields, count, "MESSAGE");
    }
    return g_log_writer_default(level, fields, count, data);
}

}  // namespace

void FailOnGtkWarnings() { g_log_set_writer_func(FailingWriter, nullptr, nullptr); }
