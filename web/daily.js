// daily.js: the page's daily voyage, run inside the generated quillbrine.js before the game
// starts. ?daily sails today's voyage (by the UTC calendar), ?daily=YYYY-MM-DD a given day's;
// the "Daily voyage" button opens today's, and the line under the picture names the day sailed.
(function () {
  var params = new URLSearchParams(location.search);
  // For platform/web_main.cpp: 0 for today, YYYYMMDD for a day (checked there), -1 malformed;
  // a day of all zeros is no date either, not today.
  var text = params.get("daily");
  if (text !== null) {
    Module["qbDaily"] = text === "" ? 0 : /^\d{4}-\d\d-\d\d$/.test(text) ? Number(text.replace(/-/g, "")) || -1 : -1;
  }

  var button = document.getElementById("daily-button");
  var line = document.getElementById("daily-line");
  if (button) button.addEventListener("click", function () {
    // Today's voyage in this page, whatever seed or day it was opened with.
    location.search = "?daily";
  });
  // Called by the game once it knows the day it sails; "" when the one asked for is no date.
  Module["qbDailyDay"] = function (day) {
    if (!line) return;
    line.textContent = day ? "Daily voyage of " + day + " (UTC): every game sails that day's islands"
                           : "?daily=" + text + " is not a date (YYYY-MM-DD); the games are ordinary";
    window.dispatchEvent(new Event("resize"));   // the layout follows the legend's height
  };
})();
