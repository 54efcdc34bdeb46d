// pages.cpp: the board's pages, made on the server with every stored text escaped; the only
// script is the upload form's, served as a file of its own (the pages allow no inline script).
#include "pages.h"

#include "config.h"

static std::string escape(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

// The days from first on, BoardDaysShown of them, as a list of links.
static std::string dayLinks(const std::vector<DayCount>& days, size_t first) {
  std::string html = "<ul>\n";
  for (size_t i = first; i < days.size() && i < first + BoardDaysShown; i++) {
    const DayCount& d = days[i];
    html += "<li><a href=\"/days/" + escape(d.day) + "\">" + escape(d.day) + "</a> (" +
            std::to_string(d.runs) + (d.runs == 1 ? " run" : " runs") + ")</li>\n";
  }
  return html + "</ul>\n";
}

std::string boardPage(const std::string& day, const std::string& today,
                      const std::vector<RunRecord>& rows, const std::vector<DayCount>& days,
                      const std::string& watchOpens) {
  std::string html =
      "<!doctype html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
      "<title>Quillbrine board: " + escape(day) + "</title>\n"
      "<link rel=\"icon\" href=\"data:,\">\n<link rel=\"stylesheet\" href=\"/board.css\">\n"
      "</head>\n<body>\n<h1>Daily voyage of " + escape(day) +
      (day == today ? " (today)" : "") + "</h1>\n";
  if (rows.empty()) {
    html += "<p id=\"empty\">No runs yet.</p>\n";
  } else {
    html += "<table id=\"board\">\n<tr><th>Rank</th><th>Name</th><th>Gold</th><th>Frames</th>"
            "<th></th></tr>\n";
    for (size_t i = 0; i < rows.size(); i++) {
      const RunRecord& r = rows[i];
      std::string id = std::to_string(r.id);
      html += "<tr data-id=\"" + id + "\"><td>" + std::to_string(i + 1) + "</td><td class=\"name\">" +
              escape(r.name) + "</td><td>" + std::to_string(r.gold) + "</td><td>" +
              std::to_string(r.frames) + "</td><td>" +
              (watchOpens.empty() ? "<a href=\"/play/?watch=" + id + "\">Watch</a>"
                                  : "<span class=\"sealed\">Watch opens " + escape(watchOpens) +
                                        "</span>") +
              "</td></tr>\n";
    }
    html += "</table>\n";
  }
  html += "<form id=\"upload\">\n<h2>Send a replay</h2>\n"
          "<label>Name <input name=\"name\" maxlength=\"16\" required "
          "pattern=\"[A-Za-z0-9 ._\\-]{1,16}\"></label>\n"
          "<label>Replay <input name=\"file\" type=\"file\" accept=\".qbr\" required></label>\n"
          "<button>Send</button>\n<output id=\"answer\"></output>\n</form>\n"
          "<p><a href=\"/play/?daily\">Play the daily voyage</a></p>\n";
  html += "<nav><h2>Days</h2>\n";
  if (day != today) html += "<p><a href=\"/\">Today</a></p>\n";
  html += dayLinks(days, 0);
  if (days.size() > BoardDaysShown) html += "<p><a href=\"/days?page=2\">Older days</a></p>\n";
  html += "</nav>\n<script src=\"/board-page.js\"></script>\n</body>\n</html>\n";
  return html;
}

std::string daysPage(const std::vector<DayCount>& days, size_t page) {
  std::string html =
      "<!doctype html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
      "<title>Quillbrine board: days</title>\n"
      "<link rel=\"icon\" href=\"data:,\">\n<link rel=\"stylesheet\" href=\"/board.css\">\n"
      "</head>\n<body>\n<h1>Days of the board</h1>\n<nav>\n<p><a href=\"/\">Today</a></p>\n";
  html += dayLinks(days, (page - 1) * BoardDaysShown);
  std::string next = std::to_string(page + 1), before = std::to_string(page - 1);
  if (page > 1) html += "<p><a href=\"/days?page=" + before + "\">Newer days</a></p>\n";
  if (days.size() > page * BoardDaysShown)
    html += "<p><a href=\"/days?page=" + next + "\">Older days</a></p>\n";
  return html + "</nav>\n</body>\n</html>\n";
}

const char* const BoardPageScript = R"JS(// The board's upload form: the replay's bytes go to /api/runs; the token a name earns with
// its first run is kept in this browser (the game's page under /play/ reads the same key).
(function () {
  var form = document.getElementById("upload");
  var answer = document.getElementById("answer");
  if (!form) return;
  function tokenKey(name) { return "quillbrine-board-token:" + name.toLowerCase(); }
  form.addEventListener("submit", function (event) {
    event.preventDefault();
    var name = form.elements.name.value;
    var file = form.elements.file.files[0];
    if (!file) { answer.textContent = "Choose a .qbr file first."; return; }
    var headers = { "Content-Type": "application/octet-stream" };
    // A name's token is made here and kept before its first upload is sent, so an answer lost
    // on the way cannot lose the name; one made for a name someone else holds is dropped.
    var token = localStorage.getItem(tokenKey(name));
    var made = !token;
    if (made) {
      var random = new Uint8Array(16);
      crypto.getRandomValues(random);
      token = Array.prototype.map.call(random, function (b) {
        return ("0" + b.toString(16)).slice(-2);
      }).join("");
      localStorage.setItem(tokenKey(name), token);
    }
    headers.Authorization = "Bearer " + token;
    answer.textContent = "Sending...";
    file.arrayBuffer().then(function (bytes) {
      return fetch("/api/runs?name=" + encodeURIComponent(name),
                   { method: "POST", headers: headers, body: bytes });
    }).then(function (response) {
      return response.json().then(function (body) { return { status: response.status, body: body }; });
    }).then(function (reply) {
      if (reply.status === 201) {
        if (reply.body.token) localStorage.setItem(tokenKey(name), reply.body.token);
        answer.textContent = "Ranked " + reply.body.rank + " on " + reply.body.day + " with " +
                             reply.body.gold + " gold.";
        setTimeout(function () { location.reload(); }, 1500);
      } else {
        if (made && (reply.status === 401 || reply.status === 403))
          localStorage.removeItem(tokenKey(name));
        answer.textContent = reply.body.error || ("The board answered " + reply.status + ".");
      }
    }).catch(function (error) { answer.textContent = "Not sent: " + error; });
  });
})();
)JS";

const char* const BoardPageStyle = R"CSS(body { margin: 2em auto; max-width: 44em; padding: 0 1em;
       font: 16px/1.5 sans-serif; background: #0b1a2a; color: #dde; }
a { color: #9cf; }
table { border-collapse: collapse; width: 100%; }
th, td { text-align: left; padding: 0.2em 0.6em; border-bottom: 1px solid #345; }
td:nth-child(3), td:nth-child(4) { text-align: right; }
form { margin: 1.5em 0; display: flex; flex-wrap: wrap; gap: 0.6em; align-items: baseline; }
form h2 { width: 100%; margin: 0; }
output { width: 100%; }
)CSS";
