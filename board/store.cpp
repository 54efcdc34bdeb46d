// store.cpp: picks the back end a --database value names.
#include "store.h"

int StoreDeadlineSeconds = 3;

const StoreOps* storeFor(const std::string& database, std::string& target) {
  if (database.rfind("sqlite:", 0) == 0 && database.size() > 7) {
    target = database.substr(7);
    return &SqliteStore;
  }
  if (database.rfind("postgresql://", 0) == 0 || database.rfind("postgres://", 0) == 0) {
    target = database;
    return &PostgresStore;
  }
  return nullptr;
}
