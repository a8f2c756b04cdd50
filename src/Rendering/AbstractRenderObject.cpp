/*
 * Holds the kind and name; this base setVisible only emits the signal and hides nothing.
 */
#include "Rendering/AbstractRenderObject.h"

AbstractRenderObject::AbstractRenderObject(int kind, std::string name) : mKind(kind), mName(std::move(name)) {}

AbstractRenderObject::~AbstractRenderObject() = default;

void AbstractRenderObject::setVisible(bool visible) { emit visibilityChanged(visible); }
