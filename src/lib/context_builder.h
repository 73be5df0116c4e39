#pragma once
// Makes the application context, once per process, on the context creation thread.

#include "config/app_config.h"
#include "shell/context.h"

namespace zentrova {

// A value that does not parse or compile panics (runtime::panic) with its diagnostic; everything
// built so far is released as the panic unwinds.
shell::ApplicationContext build_context(shell::EmbeddedAssetMap assets,
                                        const ContextLiterals& literals = {});

}  // namespace zentrova
