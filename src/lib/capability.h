#pragma once
// The capability tables: the map of permission manifests and the resolved command table.

#include <source_location>

#include "config/capability.h"
#include "shell/permissions.h"

namespace zentrova {

// The twelve manifests: the program's own, the built-in defaults, the nine built-in groups and
// the logging extension.
shell::ManifestMap build_manifests();

// The capability, resolved: the program's two commands and the commands of the nine default
// bundles, each with its own five calling contexts. A pattern that does not compile panics
// (runtime::Panic) with the report naming `where`.
shell::ResolvedCommandTable build_resolved_table(
    const CapabilityLiterals& literals,
    std::source_location where = std::source_location::current());

}  // namespace zentrova
