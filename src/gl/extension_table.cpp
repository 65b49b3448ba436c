// The entry-point pointers of namespace ext and the known-name table, both generated from
// extension_table.inc. Needs nothing at run time; fetching is extension_loader.cpp's job.
#include "gl/extension_table.h"

#include <cstring>
#include <type_traits>

// NOTE: the pointers live in namespace ext: globals named like libGL's functions would
// interpose on libGL's own symbols.
namespace ext {
#define KNOWN_VERSION(name)
#define KNOWN_EXTENSION(name)
#define ENTRY(function) WglProc function = nullptr;
#define TYPED_ENTRY(function, type) type function = nullptr;
#include "gl/extension_table.inc"
#undef KNOWN_VERSION
#undef KNOWN_EXTENSION
#undef ENTRY
#undef TYPED_ENTRY
}  // namespace ext

namespace {

template <auto& pointer>
void storeEntry(WglProc proc) {
  pointer = reinterpret_cast<std::remove_reference_t<decltype(pointer)>>(proc);
}

template <auto& pointer>
WglProc entryValue() {
  return reinterpret_cast<WglProc>(pointer);
}

enum class RowKind { version, extension, entryPoint };

struct TableRow {
  RowKind kind;
  const char* name;
  EntryPoint entryPoint;
};

const TableRow tableRows[] = {
#define KNOWN_VERSION(name) {RowKind::version, #name, {}},
#define KNOWN_EXTENSION(name) {RowKind::extension, #name, {}},
#define ENTRY(function) \
  {RowKind::entryPoint, \
   #function,           \
   {#function, &storeEntry<ext::function>, &entryValue<ext::function>}},
#define TYPED_ENTRY(function, type) ENTRY(function)
#include "gl/extension_table.inc"
#undef KNOWN_VERSION
#undef KNOWN_EXTENSION
#undef ENTRY
#undef TYPED_ENTRY
};

// Groups the rows under their names. A version name also takes the entry points of every
// version listed before it, ahead of its own.
std::vector<KnownName> groupRows() {
  std::vector<KnownName> names;
  std::vector<const EntryPoint*> earlierVersions;
  for (const TableRow& row : tableRows) {
    if (row.kind == RowKind::entryPoint) {
      names.back().entryPoints.push_back(&row.entryPoint);
      continue;
    }
    if (!names.empty() && names.back().isVersion) earlierVersions = names.back().entryPoints;
    const bool isVersion = row.kind == RowKind::version;
    names.push_back(
        {row.name, isVersion, isVersion ? earlierVersions : std::vector<const EntryPoint*>{}});
  }
  return names;
}

}  // namespace

const std::vector<KnownName>& knownNames() {
  static const std::vector<KnownName> names = groupRows();
  return names;
}

const KnownName* findKnownName(const char* name) {
  if (!name) return nullptr;
  for (const KnownName& known : knownNames())
    if (std::strcmp(known.name, name) == 0) return &known;
  return nullptr;
}
