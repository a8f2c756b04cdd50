#pragma once
// The name of a type as the library's exception texts write it. Record
// types name themselves with a static TypeName().
#include <string>

namespace Gc {
namespace System {

template <class T>
struct TypeName {
    static std::string text() { return T::TypeName(); }
};
template <>
struct TypeName<int> {
    static std::string text() { return "int"; }
};
template <>
struct TypeName<float> {
    static std::string text() { return "float"; }
};
template <>
struct TypeName<double> {
    static std::string text() { return "double"; }
};

} // namespace System
} // namespace Gc
