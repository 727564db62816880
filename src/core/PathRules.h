#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace dravik {

// How paths are compared everywhere: lexically, component by component,
// case-sensitively. Pure string functions; nothing here looks at the disk,
// and a relative path is never resolved against the working folder.
namespace PathRules {

bool isAbsolute(std::string_view path);

// True when `path` has no empty, "." or ".." component and no trailing "/"
// (the root "/" itself is standard). Cheap: one pass, no allocation.
bool isStandardized(std::string_view path);

// The path with "//" collapsed, "." components dropped, ".." taking away the
// component before it (at the root it stays the root) and a trailing "/"
// dropped. An already standard path comes back unchanged after one pass.
// A relative path stays relative (leading ".." kept); "" stays "".
std::string standardize(std::string_view path);
// The same as a view: `path` itself when it is already standard (no copy),
// else the standard form written into `storage`. Valid while both live.
std::string_view standardizedView(std::string_view path, std::string& storage);
// The standard form of `path` read from the top folder: a relative path
// (even "") counts as if "/" came before it, so ".." never stays. For
// places that take any text for an absolute path, such as mount points.
std::string standardizeFromRoot(std::string_view path);

// The components with the root "/" first for an absolute path: "/a/b" gives
// "/", "a", "b"; "/" gives "/". Empty components are skipped; "." and ".."
// are kept as written (standardize first to drop them).
std::vector<std::string> pathComponents(std::string_view path);
// The same as views into `path` (which must outlive them).
std::vector<std::string_view> componentViews(std::string_view path);

// `child` lies strictly inside `parent`: it has more components and the
// leading ones equal the parent's one by one. Neither is standardized here.
bool isDescendant(std::string_view child, std::string_view parent);
// `child` is `parent` (component by component) or lies inside it.
bool isSameOrDescendant(std::string_view child, std::string_view parent);

// The last component ("/" for the root, "" for ""), and the path without it
// ("/" for a child of the root and for the root itself, "" for a lone name).
std::string_view lastComponent(std::string_view path);
std::string deletingLastComponent(std::string_view path);

// The extension of the last component: what follows its last "." ("gz" of
// "a.tar.gz"); "" when there is none, when the dot is the name's first
// character (".profile") or its last ("a.").
std::string_view pathExtension(std::string_view path);
// The last component without ".<extension>" (the whole name when it has none).
std::string_view deletingPathExtension(std::string_view name);

// `path` as a person reads it against their home folder `home` (already
// standardized): "~" for the home itself, "~/…" inside it, anything else
// whole. A sibling that only starts with the home's name stays whole.
std::string abbreviatingHome(std::string_view path, std::string_view home);

// `base` + "/" + `relative` (no doubled "/"), not standardized.
std::string appending(std::string_view base, std::string_view relative);

}  // namespace PathRules
}  // namespace dravik
