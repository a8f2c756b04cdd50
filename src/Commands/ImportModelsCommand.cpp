/*
 * Constructs an import batch whose list of hidden elements starts empty.
 */
#include "Commands/ImportModelsCommand.h"

ImportModelsCommand::ImportModelsCommand(const QString& text) : BatchCommand(text, false) {}
