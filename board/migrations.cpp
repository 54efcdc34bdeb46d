// migrations.cpp: the board's schema as numbered migrations, the same for SQLite and PostgreSQL.
#include "store.h"

static const std::vector<Migration> migrations = {
    {1,
     "CREATE TABLE names (name_key TEXT PRIMARY KEY, name TEXT NOT NULL, token_hash TEXT NOT NULL,"
     " created BIGINT NOT NULL);\n"
     "CREATE TABLE runs (id %ID%, digest TEXT NOT NULL UNIQUE, day TEXT NOT NULL,"
     " name_key TEXT NOT NULL REFERENCES names(name_key), gold BIGINT NOT NULL,"
     " frames BIGINT NOT NULL, hash TEXT NOT NULL, version TEXT NOT NULL,"
     " received BIGINT NOT NULL, bytes %BYTES% NOT NULL);\n"
     "CREATE INDEX runs_by_day ON runs (day, name_key, gold DESC, frames, received, id)"},
};

const std::vector<Migration>& boardMigrations() { return migrations; }

std::vector<std::string> migrationStatements(const Migration& migration, const std::string& idType,
                                             const std::string& bytesType) {
  std::string sql = migration.sql;
  for (const auto& [word, value] : {std::pair<std::string, std::string>{"%ID%", idType},
                                    {"%BYTES%", bytesType}}) {
    for (size_t at = sql.find(word); at != std::string::npos; at = sql.find(word, at))
      sql.replace(at, word.size(), value);
  }
  std::vector<std::string> statements;
  size_t from = 0;
  while (from < sql.size()) {
    size_t end = sql.find(";\n", from);
    if (end == std::string::npos) end = sql.size();
    statements.push_back(sql.substr(from, end - from));
    from = end + 2;
  }
  return statements;
}

// Each name's best run of the day, ranked: more gold, then fewer frames, then earlier.
const char* const DayBoardSql =
    "SELECT r.id, r.day, n.name, r.gold, r.frames, r.hash, r.version, r.received, r.digest FROM"
    " (SELECT *, ROW_NUMBER() OVER (PARTITION BY name_key ORDER BY gold DESC, frames, received,"
    " id) AS place FROM runs WHERE day = $1) r JOIN names n ON n.name_key = r.name_key"
    " WHERE r.place = 1 ORDER BY r.gold DESC, r.frames, r.received, r.id LIMIT $2";

// 1 + the names other than this one with a run of the day better than this run.
const char* const RankSql =
    "SELECT 1 + COUNT(DISTINCT name_key) FROM runs WHERE day = $1 AND name_key <> $2 AND"
    " (gold > $3 OR (gold = $3 AND (frames < $4 OR (frames = $4 AND (received < $5 OR"
    " (received = $5 AND id < $6))))))";
