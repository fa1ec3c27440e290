// The process set-up of a run in a browser page or under node: none, for
// the page and node hold the streams and there are no signals to catch.
#include "platforms/platform.h"

namespace svc {

void prepare_process() {}

}  // namespace svc
