/*
 * Defines the one working store that the header declares extern.
 */
#include "core/work_store.h"

WorkStore Store;
