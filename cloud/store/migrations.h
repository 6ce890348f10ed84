#pragma once
// The schema, as an ordered list of migrations shared by every store kind.
#include <functional>

#include "cloud/store/store.h"

namespace Tolvan::Cloud {

struct Migration {
    int version;
    std::vector<std::string> statements;
    // Run after the statements, in the same transaction: fills what SQL alone cannot compute.
    std::function<void(SqlTransaction&)> fill = {};
};

const std::vector<Migration>& SchemaMigrations();
// Applies every migration the store has not had yet, each in its own exclusive transaction.
void ApplyMigrations(Store& store);
int SchemaVersion(Store& store);

} // namespace Tolvan::Cloud
