/* Norvale Lite report pages: columns of numbers are aligned to the right. */
(function () {
  "use strict";
  var numeric = /^[-+]?\d[\d\s\u00a0.,:%']*(\s?(B|KB|MB|GB))?$/;
  // An IPv4 address (a group after the first of fewer than three digits) is
  // a name, not a number written with group separators.
  var address = /^\d{1,3}(\.\d{1,3}){3}$/;
  function isAddress(text) {
    // An IPv6 address of digits only ("2001::1") has a "::" or more colons
    // than a time of day.
    if (/::/.test(text) || (text.match(/:/g) || []).length > 2) return true;
    return address.test(text) && /\.\d{1,2}(\.|$)/.test(text);
  }
  var tables = document.querySelectorAll("table.report-table");
  for (var t = 0; t < tables.length; t++) {
    var rows = tables[t].rows;
    var numericColumns = {};
    var textColumns = {};
    // A column is one of numbers when every filled cell of its data and
    // total rows is a number ("-" stands for a missing value).
    for (var r = 0; r < rows.length; r++) {
      var row = rows[r];
      if (row.classList.contains("title-row") || row.classList.contains("solid-row")) continue;
      var column = 0;
      for (var c = 0; c < row.cells.length; c++) {
        var cell = row.cells[c];
        var text = cell.textContent.replace(/^\s+|\s+$/g, "");
        if (text !== "" && text !== "-" && !cell.classList.contains("bar-cell")) {
          if (numeric.test(text) && !isAddress(text)) numericColumns[column] = true;
          else textColumns[column] = true;
        }
        column += cell.colSpan;
      }
    }
    for (var h = 0; h < rows.length; h++) {
      if (rows[h].classList.contains("solid-row")) continue;
      var at = 0;
      for (var k = 0; k < rows[h].cells.length; k++) {
        if (numericColumns[at] && !textColumns[at]) rows[h].cells[k].classList.add("num");
        at += rows[h].cells[k].colSpan;
      }
    }
  }
})();

/* The single-page report: a list of its categories at the top of the page. */
(function () {
  "use strict";
  var categories = document.querySelectorAll("article.category[id]");
  var main = document.querySelector(".page-main");
  if (categories.length < 2 || !main) return;
  var nav = document.createElement("nav");
  nav.className = "page-contents";
  nav.setAttribute("aria-label", "Contents");
  var list = document.createElement("ul");
  for (var i = 0; i < categories.length; i++) {
    var title = categories[i].querySelector(".category-title");
    var item = document.createElement("li");
    var link = document.createElement("a");
    link.setAttribute("href", "#" + encodeURIComponent(categories[i].id));
    link.textContent = title ? title.textContent : categories[i].id;
    item.appendChild(link);
    list.appendChild(item);
  }
  nav.appendChild(list);
  main.insertBefore(nav, main.firstChild);
})();

/* A table titled like its section shows the title once: its caption is kept
   for screen readers only. */
(function () {
  "use strict";
  var sections = document.querySelectorAll("section.report-section");
  for (var s = 0; s < sections.length; s++) {
    var heading = sections[s].querySelector(".section-title");
    if (!heading) continue;
    var title = heading.textContent.replace(/^\s+|\s+$/g, "");
    var captions = sections[s].querySelectorAll("table.report-table > caption");
    for (var c = 0; c < captions.length; c++)
      if (captions[c].textContent.replace(/^\s+|\s+$/g, "") === title) captions[c].classList.add("repeats-section");
  }
})();
