/*
 * The movie runtime's configuration of the script engine: Debian's generated configuration (copied beside
 * the engine's source by the build as duk_config_default.h), with the execution-timeout check switched on.
 * Every 256k bytecode instructions the engine asks KestrumScriptTimedOut with the heap's user data (the
 * view's script context); from its first "yes" on, every catch point rethrows until the call has unwound.
 */
#if !defined(KESTRUM_DUK_CONFIG_H)
#define KESTRUM_DUK_CONFIG_H

#include "duk_config_default.h"

#if defined(__cplusplus)
extern "C" {
#endif
int KestrumScriptTimedOut(void* heapUserData);
#if defined(__cplusplus)
}
#endif

#define DUK_USE_INTERRUPT_COUNTER
#define DUK_USE_EXEC_TIMEOUT_CHECK(udata) KestrumScriptTimedOut(udata)

#endif
