import { defineConfig, type Plugin } from "vitest/config";

// Same-origin assets need no CORS mode; a custom URI scheme may not offer it at all.
const noCrossorigin: Plugin = {
  name: "kestrova-no-crossorigin",
  transformIndexHtml: (html) => html.replaceAll(" crossorigin", ""),
};

// The page is compiled into the executable and served from the host's own origin,
// so every asset path is relative and the bundle is exactly one script and one stylesheet.
export default defineConfig({
  base: "./",
  plugins: [noCrossorigin],
  esbuild: { jsx: "automatic", jsxImportSource: "preact" },
  build: {
    outDir: "dist",
    emptyOutDir: true,
    assetsInlineLimit: 0,
    cssCodeSplit: false,
    modulePreload: { polyfill: false },
    rollupOptions: {
      output: {
        inlineDynamicImports: true,
        entryFileNames: "assets/index.js",
        assetFileNames: "assets/[name][extname]",
      },
    },
  },
  test: {
    environment: "jsdom",
    include: ["tests/**/*.test.{ts,tsx}"],
    // The theme's text, for the contrast check; other stylesheets stay empty in tests.
    css: { include: [/theme\.css/] },
  },
});
