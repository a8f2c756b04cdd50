#pragma once
// The wait lives in the Workspace library, which the document needs too.
#include "Workspace/WaitForFuture.h"
