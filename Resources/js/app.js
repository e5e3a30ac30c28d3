/*
 * Shared script of the embedded pages: the page globals the native side fills in after every load,
 * small helpers, and the mouse handlers behind the classes "openPage", "moveWindow" and "doAction".
 */

var authToken = "";
var productCode = "";
var deviceId = "";
// Overwritten by the native bootstrap with the configured API host.
var apiHost = "http://127.0.0.1:8080";
var jsVersion = "1.0";
var userInfo = null;

// ---- texts ----

// The page's texts: translation key -> text in the user's language, handed over by the launcher after
// every load (setLanguage). The entry "locale" (for example "en-US") says how numbers and dates are
// written.
var lang = {};

// Whether the table has a real text for a key (a table of bare keys has none).
function hasLangText(key) {
    return !!lang && typeof lang === "object" && typeof lang[key] === "string" && lang[key] !== "" && lang[key] !== key;
}

// The text of a translation key; the fallback, or else the key, while the table has none.
function getLang(key, fallback) {
    if (hasLangText(key)) {
        return lang[key];
    }
    return fallback === undefined || fallback === null ? String(key) : fallback;
}

// The text of a key with "%1", "%2", ... replaced by the further arguments.
function langFormat(key) {
    var args = arguments;
    return getLang(key).replace(/%(\d)/g, function (all, n) {
        var value = args[Number(n)];
        return value === undefined || value === null ? "" : String(value);
    });
}

// The language tag numbers and dates follow.
function pageLocale() {
    return hasLangText("locale") ? lang.locale : "en-US";
}

// A number in the page's language, with at most the given count of decimals.
function formatNumber(value, decimals) {
    var number = Number(value);
    if (isNaN(number)) {
        return String(value);
    }
    try {
        return number.toLocaleString(pageLocale(), { maximumFractionDigits: decimals || 0 });
    } catch (e) {
        return String(number);
    }
}

// When something happened, from a Unix time in seconds: the time of day today, "yesterday" and
// "n days ago" within a week, the date before that; "" for no time.
function formatPastTime(seconds, now) {
    var when = new Date(Number(seconds) * 1000);
    if (seconds === "" || seconds === null || seconds === undefined || isNaN(when.getTime())) {
        return "";
    }
    now = now || new Date();
    var locale = pageLocale();
    var time = when.toLocaleTimeString(locale, { hour: "2-digit", minute: "2-digit", hourCycle: "h23" });
    var startOfDay = function (date) {
        return new Date(date.getFullYear(), date.getMonth(), date.getDate()).getTime();
    };
    var days = Math.round((startOfDay(now) - startOfDay(when)) / 86400000);
    if (days <= 0) {
        return time;
    }
    if (days === 1) {
        return langFormat("js_yesterdayAt", time);
    }
    if (days < 7) {
        return langFormat("js_daysAgo", days);
    }
    return when.toLocaleDateString(locale, { year: "numeric", month: "short", day: "numeric" });
}

// Puts the texts into the page: the content of every element of class "lang_" + key, and the title and
// placeholder of elements that name a key in "data-lang-title" or "data-lang-placeholder".
function applyLanguage() {
    for (var key in lang) {
        if (Object.prototype.hasOwnProperty.call(lang, key) && hasLangText(key)) {
            jQuery(document.getElementsByClassName("lang_" + key)).text(lang[key]);
        }
    }
    jQuery("[data-lang-title]").each(function () {
        jQuery(this).attr("title", getLang(jQuery(this).attr("data-lang-title")));
    });
    jQuery("[data-lang-placeholder]").each(function () {
        jQuery(this).attr("placeholder", getLang(jQuery(this).attr("data-lang-placeholder")));
    });
    document.documentElement.lang = pageLocale();
}

// Called by the launcher with Base64 of the JSON table; a broken table leaves the texts as they are.
// A page that shows texts of its own making redraws them in languageChanged().
function setLanguage(str) {
    try {
        var table = JSON.parse(base64_decode(str));
        if (table && typeof table === "object" && !jQuery.isArray(table)) {
            lang = table;
        }
    } catch (e) {
        // keep the table
    }
    applyLanguage();
    if (typeof languageChanged === "function") {
        languageChanged();
    }
}

// Called by the native bootstrap once the web channel is up; pages define their own.
function pageInit() {}

function doNativeCallback() {}

// The native bootstrap defines the real doAction after every load; until then an action has nowhere to go.
if (typeof doAction !== "function") {
    var doAction = function (action) {
        if (window.console) {
            console.log("no bridge yet for action " + action);
        }
    };
}

function setToken(token) {
    authToken = token;
}

function refershPage() {
    window.location.reload();
}

function setUserInfo(sUserInfo) {
    if (sUserInfo && typeof sUserInfo === "object" && sUserInfo.uid !== undefined) {
        userInfo = sUserInfo;
    }
}

// Value of a query key of the page's own address, or false when the key is absent.
function Args(name) {
    var query = window.location.search.replace(/^\?/, "");
    var pairs = query === "" ? [] : query.split("&");
    for (var i = 0; i < pairs.length; i++) {
        var at = pairs[i].indexOf("=");
        var key = at < 0 ? pairs[i] : pairs[i].substring(0, at);
        if (key === name) {
            var value = at < 0 ? "" : pairs[i].substring(at + 1);
            try {
                return decodeURIComponent(value.replace(/\+/g, " "));
            } catch (e) {
                return value;
            }
        }
    }
    return false;
}

// "0B" for 0 or anything that is not a number; otherwise B, KB, MB or GB with two decimals, ".00" dropped.
function FileSizeFormat(bytes) {
    var size = Number(bytes);
    if (!size || isNaN(size)) {
        return "0B";
    }
    var units = ["B", "KB", "MB", "GB"];
    var unit = 0;
    while (Math.abs(size) >= 1024 && unit < units.length - 1) {
        size = size / 1024;
        unit++;
    }
    return size.toFixed(2).replace(/\.00$/, "") + units[unit];
}

// Calls fun only when delay ms have passed since the last call that went through.
window.throttle = function (fun, delay) {
    var last = 0;
    return function () {
        var now = new Date().getTime();
        if (now - last < delay) {
            return undefined;
        }
        last = now;
        return fun.apply(this, arguments);
    };
};

jQuery(function ($) {
    $(document).on("click", ".openPage", function () {
        var el = $(this);
        var url = el.attr("url") || "";
        if (url === "") {
            return;
        }
        doAction("openPage", {
            url: url,
            title: el.attr("loadTitle") || url,
            only: el.attr("only") === "true" ? "1" : "0",
            icon: el.attr("icon") || ""
        });
    });

    $(document).on("mousedown", ".moveWindow", function (event) {
        if (event.which === 1 || event.which === undefined) {
            doAction("moveWindow", {});
        }
    });

    $(document).on("click", ".doAction", function () {
        var action = $(this).attr("action");
        if (action) {
            doAction(action, {});
        }
    });

    // Dropping a file on a page must not navigate away from it.
    $(document).on("dragover drop", function (event) {
        event.preventDefault();
    });
});
