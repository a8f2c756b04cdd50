#include "Commands/Selection.h"

Selection::~Selection() = default;
