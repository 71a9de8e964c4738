#pragma once

#include <QString>
#include <algorithm>

// Names people type (operators, groups, room types, work-area codes) are one name however they
// are capitalised and whatever blanks surround them: "ADMIN" and "admin " are "admin".
namespace Names {

// The form two names are compared in.
inline QString key(const QString& name)
{
    return name.trimmed().toCaseFolded();
}

inline bool same(const QString& a, const QString& b)
{
    return key(a) == key(b);
}

// Whether any element's name (as nameOf gives it) is the same name, leaving out the element
// that except picks (the one being renamed).
template <typename List, typename NameOf, typename Except>
bool taken(const List& list, const QString& name, NameOf nameOf, Except except)
{
    return std::any_of(list.begin(), list.end(),
                       [&](const auto& element) { return !except(element) && same(nameOf(element), name); });
}
template <typename List, typename NameOf> bool taken(const List& list, const QString& name, NameOf nameOf)
{
    return taken(list, name, nameOf, [](const auto&) { return false; });
}

} // namespace Names
