/*
 * Contents tree of a Norvale Lite report.
 *
 *   var tree = new CTree("Name");
 *   tree.bAutoClose = true;      // opening a node closes its open siblings
 *   tree.stTarget = "Main";      // frame the links open in
 *   var n = tree.AddNode(null, "Title", "page.htm");   // top-level node
 *   tree.AddNode(n, "Child", "page.htm#anchor");       // child node
 *   var p = tree.GetLastNodeByURL("page.htm");          // p.pParent.bOpen = true;
 *   document.write(tree.GetHTMLCode());
 *
 * Titles are HTML text (the report writes them escaped); links are plain
 * relative addresses and are escaped here. Links with a scheme other than
 * http, https or file are not followed.
 */
(function (global) {
  "use strict";

  var trees = {};
  var listening = false;

  function escapeAttr(text) {
    return String(text)
      .replace(/&/g, "&amp;")
      .replace(/"/g, "&quot;")
      .replace(/'/g, "&#39;")
      .replace(/</g, "&lt;")
      .replace(/>/g, "&gt;");
  }

  function isSafeUrl(url) {
    var m = /^\s*([a-zA-Z][a-zA-Z0-9+.\-]*):/.exec(url);
    return !m || /^(https?|file)$/i.test(m[1]);
  }

  function withoutFragment(url) {
    var i = url.indexOf("#");
    return i < 0 ? url : url.substring(0, i);
  }

  function CTreeNode(tree, parent, title, url, id) {
    this.oTree = tree;
    this.pParent = parent;
    this.stTitle = title;
    this.stURL = url;
    this.nId = id;
    this.aChildren = [];
    this.bOpen = false;
    this.bSelected = false;
  }

  function CTree(stName) {
    this.stName = String(stName);
    this.bAutoClose = false;
    this.stTarget = "";
    this.aNodes = [];
    // Top-level nodes hang below a root that is always open, so every node
    // has a parent.
    this.pRoot = new CTreeNode(this, null, "", "", 0);
    this.pRoot.bOpen = true;
    trees[this.stName] = this;
  }

  CTree.prototype.AddNode = function (pParent, stTitle, stURL) {
    var parent = pParent instanceof CTreeNode && pParent.oTree === this ? pParent : this.pRoot;
    var node = new CTreeNode(this, parent, String(stTitle), String(stURL), this.aNodes.length + 1);
    parent.aChildren.push(node);
    this.aNodes.push(node);
    return node;
  };

  // The last node whose link names the page (a fragment on either side is
  // not compared); it is also marked as the selected node. Null when none.
  CTree.prototype.GetLastNodeByURL = function (stURL) {
    var wanted = withoutFragment(String(stURL));
    try { wanted = decodeURIComponent(wanted); } catch (e) { /* keep as given */ }
    for (var i = this.aNodes.length - 1; i >= 0; i--) {
      var node = this.aNodes[i];
      if (withoutFragment(node.stURL) === wanted) {
        this.Select(node);
        return node;
      }
    }
    return null;
  };

  CTree.prototype.Select = function (node) {
    for (var i = 0; i < this.aNodes.length; i++) this.aNodes[i].bSelected = false;
    if (node) node.bSelected = true;
  };

  CTree.prototype.NodeHTML = function (node, level) {
    var hasChildren = node.aChildren.length > 0;
    var classes = "ctree-node" + (level === 0 ? " top" : "") + (hasChildren ? " has-children" : "") +
      (node.bOpen ? " open" : "");
    var html = "<li class=\"" + classes + "\" data-node=\"" + node.nId + "\" role=\"treeitem\"" +
      (hasChildren ? " aria-expanded=\"" + (node.bOpen ? "true" : "false") + "\"" : "") + ">";
    html += "<div class=\"ctree-row\">";
    html += hasChildren
      ? "<button type=\"button\" class=\"ctree-toggle\" tabindex=\"-1\" aria-hidden=\"true\"></button>"
      : "<span class=\"ctree-spacer\"></span>";
    var url = isSafeUrl(node.stURL) ? node.stURL : "#";
    html += "<a class=\"ctree-link" + (node.bSelected ? " selected" : "") + "\" href=\"" + escapeAttr(url) + "\"" +
      (this.stTarget ? " target=\"" + escapeAttr(this.stTarget) + "\"" : "") + ">" + node.stTitle + "</a>";
    html += "</div>";
    if (hasChildren) {
      html += "<ul class=\"ctree-children\" role=\"group\">";
      for (var i = 0; i < node.aChildren.length; i++) html += this.NodeHTML(node.aChildren[i], level + 1);
      html += "</ul>";
    }
    return html + "</li>";
  };

  CTree.prototype.GetHTMLCode = function () {
    // The tree opens at its first level: the first branch (the page the
    // report starts with) shows its sections unless a page opened another.
    var anyOpen = false;
    for (var k = 0; k < this.pRoot.aChildren.length; k++) anyOpen = anyOpen || this.pRoot.aChildren[k].bOpen;
    if (!anyOpen) {
      for (var f = 0; f < this.pRoot.aChildren.length; f++) {
        if (this.pRoot.aChildren[f].aChildren.length > 0) {
          this.pRoot.aChildren[f].bOpen = true;
          break;
        }
      }
    }
    var html = "<div class=\"ctree\" data-tree=\"" + escapeAttr(this.stName) + "\"><ul role=\"tree\">";
    for (var i = 0; i < this.pRoot.aChildren.length; i++) html += this.NodeHTML(this.pRoot.aChildren[i], 0);
    html += "</ul></div>";
    listen();
    return html;
  };

  CTree.prototype.FindNode = function (id) {
    var n = parseInt(id, 10);
    return n >= 1 && n <= this.aNodes.length ? this.aNodes[n - 1] : null;
  };

  CTree.prototype.SetOpen = function (node, open, element) {
    node.bOpen = open;
    if (element) {
      element.classList.toggle("open", open);
      element.setAttribute("aria-expanded", open ? "true" : "false");
    }
    if (open && this.bAutoClose && node.pParent && element && element.parentNode) {
      var siblings = node.pParent.aChildren;
      for (var i = 0; i < siblings.length; i++) {
        var other = siblings[i];
        if (other === node || !other.bOpen) continue;
        other.bOpen = false;
        var li = element.parentNode.querySelector(":scope > li[data-node=\"" + other.nId + "\"]");
        if (li) {
          li.classList.remove("open");
          li.setAttribute("aria-expanded", "false");
        }
      }
    }
  };

  function onClick(event) {
    var target = event.target;
    if (!target || !target.closest) return;
    var li = target.closest("li.ctree-node");
    var root = li && li.closest(".ctree");
    if (!li || !root) return;
    var tree = trees[root.getAttribute("data-tree")];
    var node = tree && tree.FindNode(li.getAttribute("data-node"));
    if (!node) return;
    if (target.closest(".ctree-toggle")) {
      tree.SetOpen(node, !node.bOpen, li);
      event.preventDefault();
      return;
    }
    var link = target.closest("a.ctree-link");
    if (!link) return;
    if (node.aChildren.length > 0) tree.SetOpen(node, true, li);
    tree.Select(node);
    var links = root.querySelectorAll("a.ctree-link.selected");
    for (var i = 0; i < links.length; i++) links[i].classList.remove("selected");
    link.classList.add("selected");
  }

  function listen() {
    if (listening || !global.document) return;
    listening = true;
    global.document.addEventListener("click", onClick);
  }

  global.CTree = CTree;
})(this);
