// One line that tells the user what to do about a port that failed to open, for the errors a
// user can mend: no such device, no permission, held by another program. Stateless.
#pragma once

// The advice for `error` (an errno value), or null when there is none to give.
const char* PortOpenAdvice(int error);
