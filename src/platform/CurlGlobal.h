#pragma once

// libcurl keeps process-wide state (TLS library, resolver) that must be set up exactly once,
// before the first handle is made and before any second thread uses libcurl. Every user of
// libcurl calls this first; the second and later calls cost one atomic check.
void ensureCurlInitialised();
