// Under the locale "C" or "POSIX" the web view reports that name as navigator.language. It is
// no BCP 47 language tag, so Intl constructors given it throw a RangeError, and the chart
// library builds a number format from navigator.language as its module loads. Imported before
// that library, this module puts the page's own language in place of such a name.
try {
  new Intl.NumberFormat(navigator.language);
} catch {
  Object.defineProperty(navigator, "language", { value: "zh-CN", configurable: true });
}
