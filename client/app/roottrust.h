#pragma once

namespace Vellora {

// The system's certificates stay trusted and the compiled-in root joins them,
// gathered before the first https request, not at the start of every run.
void trustCompiledInRoot();

}  // namespace Vellora
