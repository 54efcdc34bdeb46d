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
    // A run's play: the same buttons on the same day are one run, whatever else its file holds.
    // Runs stored before have none (NULL, which the unique index lets repeat).
    {2,
     "ALTER TABLE runs ADD COLUMN play TEXT;\n"
     "CREATE UNIQUE INDEX runs_by_play ON runs (play);\n"
     "CREATE INDEX runs_by_day_and_time ON runs (day, name_key, gold DESC, received, id)"},
    // Every server on one PostgreSQL counts an address's uploads in one bucket: its tokens and
    // when it last changed, in the database's clock (SQLite's single server keeps its own).
    {3,
     "CREATE TABLE upload_rate (address TEXT PRIMARY KEY, tokens DOUBLE PRECISION NOT NULL,"
     " changed DOUBLE PRECISION NOT NULL, taken BOOLEAN NOT NULL)"},
    // Ties go by the database's own order of runs (its row numbers), not by a server's clock.
    {4,
     "DROP INDEX runs_by_day_and_time;\n"
     "CREATE INDEX runs_by_day_and_order ON runs (day, name_key, gold DESC, id)"},
    // A run sent after its day closed is kept as late (1), apart from the day's ranking; the
    // day's board reads only the runs sent in time, and a player's page reads runs by name.
    {5,
     "ALTER TABLE runs ADD COLUMN late INTEGER NOT NULL DEFAULT 0;\n"
     "DROP INDEX runs_by_day_and_order;\n"
     "CREATE INDEX runs_by_day_late_and_order ON runs (day, late, name_key, gold DESC, id);\n"
     "CREATE INDEX runs_by_name ON runs (name_key, day)"},
    // What the board's keeper did: a hidden run keeps its record but leaves every count (hidden
    // holds the reason, NULL while it stands), a held name sends no more runs, and every action
    // is kept with its reason. A run's last picture, as the verifying runner wrote it.
    {6,
     "ALTER TABLE runs ADD COLUMN hidden TEXT;\n"
     "ALTER TABLE runs ADD COLUMN hidden_at BIGINT;\n"
     "CREATE TABLE held_names (name_key TEXT PRIMARY KEY, why TEXT NOT NULL, at BIGINT NOT NULL);\n"
     "CREATE TABLE keeper_actions (id %ID%, at BIGINT NOT NULL, action TEXT NOT NULL,"
     " target TEXT NOT NULL, why TEXT NOT NULL);\n"
     "CREATE TABLE run_pictures (run_id BIGINT PRIMARY KEY REFERENCES runs(id),"
     " png %BYTES% NOT NULL, png2x %BYTES% NOT NULL);\n"
     // The runs that stand, in the order every ranking reads them: a day's board, a rank and a
     // player's page count places from this index alone, without reading the rows.
     "CREATE INDEX runs_standing ON runs (day, late, gold DESC, id, name_key) WHERE hidden IS NULL;\n"
     // A player's page reads each of its name's standing runs from this index alone.
     "CREATE INDEX runs_standing_by_name ON runs (name_key, day, late, gold DESC, id, frames)"
     " WHERE hidden IS NULL"},
    // The rules each run was played by (game/rules.h); every run stored before was rules 1.
    {7, "ALTER TABLE runs ADD COLUMN rules BIGINT NOT NULL DEFAULT 1"},
    // A run's ghost track, made by the runner that verified it (runs stored before have none).
    {8,
     "CREATE TABLE run_tracks (run_id BIGINT PRIMARY KEY REFERENCES runs(id),"
     " track %BYTES% NOT NULL)"},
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

// Each name's best run of the day, ranked: more gold, then the run stored first by the
// database's own order, its row numbers, so servers with skewed clocks agree (a game's length
// decides nothing: the first to reach a score keeps the place).
const char* const DayBoardSql =
    "SELECT r.id, r.day, n.name, r.gold, r.frames, r.hash, r.version, r.received, r.digest, r.rules FROM"
    " (SELECT *, ROW_NUMBER() OVER (PARTITION BY name_key ORDER BY gold DESC, id)"
    " AS place FROM runs WHERE day = $1 AND late = 0 AND hidden IS NULL) r JOIN names n ON n.name_key = r.name_key"
    " WHERE r.place = 1 ORDER BY r.gold DESC, r.id LIMIT $2";

// The same of the runs sent after the day closed: listed apart, beneath the day's board.
const char* const DayLateSql =
    "SELECT r.id, r.day, n.name, r.gold, r.frames, r.hash, r.version, r.received, r.digest, r.rules FROM"
    " (SELECT *, ROW_NUMBER() OVER (PARTITION BY name_key ORDER BY gold DESC, id)"
    " AS place FROM runs WHERE day = $1 AND late = 1 AND hidden IS NULL) r JOIN names n ON n.name_key = r.name_key"
    " WHERE r.place = 1 ORDER BY r.gold DESC, r.id LIMIT $2";

// 1 + the names other than this one with a run of the day, sent in time, better than this run.
const char* const RankSql =
    "SELECT 1 + COUNT(DISTINCT name_key) FROM runs WHERE day = $1 AND late = 0 AND name_key <> $2"
    " AND hidden IS NULL AND (gold > $3 OR (gold = $3 AND id < $4))";

// The runs a player's page counts (each of its queries reads runs as r): every run that stands
// (a run the keeper hid shows nothing of itself there).
static const std::string PlayerStanding = " AND r.hidden IS NULL";

// A name's best run of each day, in time and late apart; an in-time one with its place on the
// day's board (1 + the other names with a better run in time, as RankSql counts, from the index
// runs_standing alone). The names ranked each day are the list of days' (its 0 here).
const std::string PlayerDaysSql =
    "SELECT m.day, m.late, m.id, m.gold, m.frames,"
    " CASE WHEN m.late = 0 THEN 1 + (SELECT COUNT(DISTINCT r.name_key) FROM runs r"
    " WHERE r.day = m.day AND r.late = 0 AND r.gold >= m.gold AND r.name_key <> $1 AND"
    " (r.gold > m.gold OR r.id < m.id)" + PlayerStanding + ") ELSE 0 END,"
    " 0"
    " FROM (SELECT r.day, r.late, r.id, r.gold, r.frames, ROW_NUMBER() OVER"
    " (PARTITION BY r.day, r.late ORDER BY r.gold DESC, r.id) AS place FROM runs r"
    " WHERE r.name_key = $1" + PlayerStanding + ") m"
    " WHERE m.place = 1 ORDER BY m.day DESC, m.late";

// The stored run with the same bytes, and with the same play.
const char* const RunByDigestSql =
    "SELECT r.id, r.day, n.name, r.gold, r.frames, r.hash, r.version, r.received, r.digest, r.rules FROM"
    " runs r JOIN names n ON n.name_key = r.name_key WHERE r.digest = $1";
const char* const RunByPlaySql =
    "SELECT r.id, r.day, n.name, r.gold, r.frames, r.hash, r.version, r.received, r.digest, r.rules FROM"
    " runs r JOIN names n ON n.name_key = r.name_key WHERE r.play = $1";
