// keeper.cpp: the keeper's one-shot commands, run on the database while boards serve it: a
// hidden run keeps its record but leaves every ranking and count (the boards' pages show it
// within their cache's second), a held name is refused its uploads, and each action is kept in
// keeper_actions with its reason and printed on stderr. Nothing of it is on the HTTP port.
#include "keeper.h"

#include <cstdio>
#include <ctime>
#include <vector>

#include "names.h"

namespace {

// Carries out one keeper command per run and answers two questions about what is held or hidden.
// keeperAsked tells whether the settings name a command; keeperRun then checks that they fit
// together and hands over to hideRun, holdName or listHidden, whose result is the exit status: 0
// done, 1 refused or failed, 2 badly asked. A change and its keeper_actions row go to the store in
// the same steps call, and the log line is printed only once that call returns Ok. nameHeld and
// runHidden stand apart and only read.
std::string whenText(int64_t when) {
  time_t t = static_cast<time_t>(when);
  struct tm tm;
  gmtime_r(&t, &tm);
  char text[32];
  strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return text;
}

// Returns 1, the exit status of a refusal, so that callers can print and leave in one statement.
int refuse(const std::string& line) {
  fprintf(stderr, "quillbrine-board: %s\n", line.c_str());
  return 1;
}

// The log's line of an action done.
void logged(int64_t at, const std::string& line) {
  fprintf(stderr, "%s quillbrine-board: %s\n", whenText(at).c_str(), line.c_str());
}

// mustChange marks a statement that has to touch a row; the callers here take NotFound from the
// store to mean that it touched none.
StoreStep step(const char* sql, std::vector<std::string> params, bool mustChange = false) {
  StoreStep s;
  s.sql = sql;
  s.params = std::move(params);
  s.mustChange = mustChange;
  return s;
}

// The target is text for both kinds of action: a run's number or a name's key.
StoreStep actionStep(int64_t at, const char* action, const std::string& target,
                     const std::string& why) {
  return step("INSERT INTO keeper_actions (at, action, target, why) VALUES ($1, $2, $3, $4)",
              {std::to_string(at), action, target, why});
}

// The run named on the command line: its description and whether it is hidden; false with the
// exit status once refused.
bool findRun(const StoreOps* ops, Store* store, const std::string& text, std::string& described,
             bool& hidden, int& status) {
  status = 1;
  // Eighteen digits at most keep the number within a signed 64-bit id, whose largest value has
  // nineteen. With digits only, a sign or a space is refused before the database is asked.
  if (text.empty() || text.size() > 18 || text.find_first_not_of("0123456789") != std::string::npos) {
    refuse("a run is named by its number (as in /api/runs/NUMBER), not " + text);
    status = 2;
    return false;
  }
  // The hidden column holds the reason itself and NULL means visible, so the query turns it into 0
  // or 1. A number with no run gives no rows, which is told apart from a failed read below.
  std::vector<StoreStep> steps = {step(
      "SELECT r.day, n.name, r.gold, CASE WHEN r.hidden IS NULL THEN 0 ELSE 1 END FROM runs r"
      " JOIN names n ON n.name_key = r.name_key WHERE r.id = $1",
      {text})};
  std::string fault;
  StoreResult r = ops->steps(store, steps, fault);
  if (r != StoreResult::Ok || steps[0].rows.empty()) {
    refuse(r != StoreResult::Ok ? "the database cannot be read: " + fault : "there is no run " + text);
    return false;
  }
  const auto& row = steps[0].rows[0];
  // The columns come as day, name, gold and flag, while the text puts the name first.
  described = "run " + text + " (" + row[1] + ", " + row[0] + ", " + row[2] + " gold)";
  hidden = row[3] == "1";
  return true;
}

// Hiding a run that is already hidden is allowed: it replaces the reason and the time, and is
// logged as "hid again". Letting a visible run stand again is refused.
int hideRun(const BoardConfig& c, const StoreOps* ops, Store* store, bool hide) {
  std::string described, fault;
  bool hidden = false;
  int status = 0;
  const std::string& id = hide ? c.hide : c.unhide;
  if (!findRun(ops, store, id, described, hidden, status)) return status;
  if (!hide && !hidden) return refuse(described + " is not hidden");
  // One reading of the clock serves the run, the keeper_actions row and the log line, so the three
  // can be matched by time.
  const int64_t at = time(nullptr);
  std::vector<StoreStep> steps;
  if (hide)
    steps.push_back(step("UPDATE runs SET hidden = $2, hidden_at = $3 WHERE id = $1",
                         {id, c.why, std::to_string(at)}, true));
  else
    steps.push_back(step("UPDATE runs SET hidden = NULL, hidden_at = NULL WHERE id = $1 AND"
                         " hidden IS NOT NULL", {id}, true));
  // For an unhide the reason may be empty; the action is recorded all the same.
  steps.push_back(actionStep(at, hide ? "hide" : "unhide", id, c.why));
  StoreResult r = ops->steps(store, steps, fault);
  // The run was looked up in an earlier call, so another command may have got in between. The
  // UPDATE's own condition catches that: an unhide that finds the run visible by now changes no
  // row.
  if (r == StoreResult::NotFound) return refuse(described + " changed meanwhile; nothing was done");
  if (r != StoreResult::Ok) return refuse("the database cannot be written: " + fault);
  logged(at, (hide ? (hidden ? "hid again " : "hid ") : "let stand again ") + described +
                 (c.why.empty() ? "" : ": " + c.why));
  return 0;
}

int holdName(const BoardConfig& c, const StoreOps* ops, Store* store, bool hold) {
  const std::string& name = hold ? c.holdName : c.releaseName;
  // The tables are searched and written by this key, while the messages show the name as it was
  // typed.
  const std::string key = nameKey(name);
  const int64_t at = time(nullptr);
  std::string fault;
  std::vector<StoreStep> steps;
  if (hold) {
    // Only a name that has sent a run is held: a mistyped name would otherwise stop nobody.
    steps.push_back(step("SELECT name FROM names WHERE name_key = $1", {key}));
    // This read is a call of its own because its rows decide whether anything is written at all.
    StoreResult r = ops->steps(store, steps, fault);
    if (r != StoreResult::Ok) return refuse("the database cannot be read: " + fault);
    if (steps[0].rows.empty()) return refuse("no name " + name + " has sent a run");
    // Replaces the list, so the SELECT is not sent a second time. Holding a name already held is
    // no error: the row takes the new reason and time.
    steps = {step("INSERT INTO held_names (name_key, why, at) VALUES ($1, $2, $3) ON CONFLICT"
                  " (name_key) DO UPDATE SET why = EXCLUDED.why, at = EXCLUDED.at",
                  {key, c.why, std::to_string(at)})};
  } else {
    // Must change a row, so releasing a name that is not held comes back as NotFound and is
    // refused below.
    steps.push_back(step("DELETE FROM held_names WHERE name_key = $1", {key}, true));
  }
  steps.push_back(actionStep(at, hold ? "hold-name" : "release-name", key, c.why));
  StoreResult r = ops->steps(store, steps, fault);
  if (r == StoreResult::NotFound) return refuse("the name " + name + " is not held");
  if (r != StoreResult::Ok) return refuse("the database cannot be written: " + fault);
  logged(at, std::string(hold ? "held the name " : "released the name ") + name +
                 (c.why.empty() ? "" : ": " + c.why));
  return 0;
}

// Lists both kinds oldest first, with the id or key settling equal times. The LEFT JOIN keeps a
// held key that has no row in names and shows the key in place of the name.
int listHidden(const StoreOps* ops, Store* store) {
  std::vector<StoreStep> steps = {
      step("SELECT r.id, n.name, r.day, r.gold, r.hidden_at, r.hidden FROM runs r JOIN names n"
           " ON n.name_key = r.name_key WHERE r.hidden IS NOT NULL ORDER BY r.hidden_at, r.id",
           {}),
      step("SELECT COALESCE(n.name, h.name_key), h.at, h.why FROM held_names h LEFT JOIN names n"
           " ON n.name_key = h.name_key ORDER BY h.at, h.name_key",
           {})};
  std::string fault;
  StoreResult r = ops->steps(store, steps, fault);
  if (r != StoreResult::Ok) return refuse("the database cannot be read: " + fault);
  // hideRun sets and clears hidden_at together with hidden, so the rows picked here have a time
  // for stoll to read.
  for (const auto& row : steps[0].rows)
    printf("run %s (%s, %s, %s gold) hidden %s: %s\n", row[0].c_str(), row[1].c_str(),
           row[2].c_str(), row[3].c_str(), whenText(std::stoll(row[4])).c_str(), row[5].c_str());
  for (const auto& row : steps[1].rows)
    printf("name %s held %s: %s\n", row[0].c_str(), whenText(std::stoll(row[1])).c_str(),
           row[2].c_str());
  if (steps[0].rows.empty() && steps[1].rows.empty()) printf("no run is hidden and no name held\n");
  return 0;
}

}  // namespace

// --why alone is asked too, and refused: a reason given to a serving board would go nowhere.
bool keeperAsked(const BoardConfig& c) {
  return !c.hide.empty() || !c.unhide.empty() || !c.holdName.empty() || !c.releaseName.empty() ||
         c.listHidden || !c.why.empty();
}

// The order of the checks matters: once exactly one command is known to be asked, the later tests
// can tell which it is by looking at one field of each pair.
int keeperRun(const BoardConfig& c, const StoreOps* ops, Store* store) {
  // Each filled field counts as 1, so --hide with --list-hidden makes 2, and --why alone makes 0;
  // both are refused. An option given an empty text counts as not given.
  int asked = !c.hide.empty() + !c.unhide.empty() + !c.holdName.empty() + !c.releaseName.empty() +
              c.listHidden;
  if (asked != 1) {
    fprintf(stderr, "quillbrine-board: give one of --hide, --unhide, --hold-name, --release-name"
                    " and --list-hidden at a time\n");
    return 2;
  }
  // Hiding and holding need a reason; undoing them does not.
  if ((!c.hide.empty() || !c.holdName.empty()) && c.why.empty()) {
    fprintf(stderr, "quillbrine-board: %s wants --why TEXT, the reason kept with it\n",
            c.hide.empty() ? "--hold-name" : "--hide");
    return 2;
  }
  if (!c.hide.empty() || !c.unhide.empty()) return hideRun(c, ops, store, !c.hide.empty());
  if (!c.holdName.empty() || !c.releaseName.empty()) return holdName(c, ops, store, !c.holdName.empty());
  return listHidden(ops, store);
}

// Expects the key already made by nameKey, not the name as typed. why is written only when the
// answer is true.
bool nameHeld(const StoreOps* ops, Store* store, const std::string& nameKey, std::string& why) {
  std::vector<StoreStep> steps = {step("SELECT why FROM held_names WHERE name_key = $1", {nameKey})};
  std::string fault;
  if (ops->steps(store, steps, fault) != StoreResult::Ok || steps[0].rows.empty()) return false;
  why = steps[0].rows[0][0];
  return true;
}

// The query selects a constant, since the presence of a row is the whole answer; an id with no run
// gives false, as a visible run does.
bool runHidden(const StoreOps* ops, Store* store, int64_t id) {
  std::vector<StoreStep> steps = {
      step("SELECT 1 FROM runs WHERE id = $1 AND hidden IS NOT NULL", {std::to_string(id)})};
  std::string fault;
  return ops->steps(store, steps, fault) == StoreResult::Ok && !steps[0].rows.empty();
}
