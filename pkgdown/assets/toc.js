/* The "On this page" list of a page: its headings as nested navigation links,
 * in the markup that pkgdown's styles and Bootstrap's scrollspy expect (the
 * interface of bootstrap-toc, Toc.init({$nav, $scope}), which pkgdown calls).
 * Shipped with the site so that it works without a network. */
(function (window, $) {
  "use strict";

  function headingId($h, used) {
    var id = $h.attr("id");
    if (id) return id;
    var base = ($h.text() || "section").trim().toLowerCase()
      .replace(/[^a-z0-9]+/g, "-").replace(/^-+|-+$/g, "") || "section";
    id = base;
    for (var i = 1; used[id] || document.getElementById(id); i++) id = base + "-" + i;
    used[id] = true;
    $h.attr("id", id);
    return id;
  }

  function link($h, used) {
    var text = $h.data("toc-text") || $h.text().trim();
    var $a = $("<a class='nav-link'></a>").attr("href", "#" + headingId($h, used)).text(text);
    return $("<li></li>").append($a);
  }

  window.Toc = {
    init: function (opts) {
      var $nav = opts.$nav;
      if (!$nav || !$nav.length) return;
      var $headings = opts.$scope.filter(function () {
        return $(this).data("toc-skip") === undefined;
      });
      if (!$headings.length) return;
      var levels = $headings.map(function () { return +this.tagName.substr(1); }).get();
      var top = Math.min.apply(null, levels);
      var used = {};
      var $root = $("<ul class='nav navbar-nav'></ul>");
      var $last = null;
      $headings.each(function () {
        var $h = $(this);
        var level = +this.tagName.substr(1);
        if (level === top || !$last) {
          $last = link($h, used);
          $root.append($last);
        } else if (level === top + 1) {
          var $sub = $last.children("ul");
          if (!$sub.length) $sub = $("<ul class='nav navbar-nav'></ul>").appendTo($last);
          $sub.append(link($h, used));
        }
      });
      $nav.append($root);
    }
  };
})(window, window.jQuery);
