// Lint rules of the page: typescript-eslint's type-aware recommendations, the rules of hooks
// and the accessibility rules for JSX. `npm run lint` must report nothing.
import js from "@eslint/js";
import jsxA11y from "eslint-plugin-jsx-a11y";
import reactHooks from "eslint-plugin-react-hooks";
import globals from "globals";
import tseslint from "typescript-eslint";

export default tseslint.config(
  { ignores: ["dist", "node_modules"] },
  js.configs.recommended,
  ...tseslint.configs.recommendedTypeChecked,
  jsxA11y.flatConfigs.recommended,
  {
    languageOptions: {
      globals: { ...globals.browser },
      parserOptions: { projectService: true, tsconfigRootDir: import.meta.dirname },
    },
    plugins: { "react-hooks": reactHooks },
    rules: {
      "react-hooks/rules-of-hooks": "error",
      "react-hooks/exhaustive-deps": "error",
      // A command rejects with the backend's display text, a plain string, by design: the
      // page shows it as it is and never "Error: …".
      "@typescript-eslint/only-throw-error": "off",
      // The store's actions and `subscribe` are closures that never use `this`, so handing
      // them around unbound is safe.
      "@typescript-eslint/unbound-method": "off",
    },
  },
  {
    // Test doubles answer like the bridge (async functions that may not await), tests fire
    // promises whose outcome they check afterwards, and Vitest's asymmetric matchers
    // (expect.objectContaining) are typed `any`.
    files: ["tests/**"],
    rules: {
      "@typescript-eslint/no-unsafe-assignment": "off",
      "@typescript-eslint/require-await": "off",
      "@typescript-eslint/no-floating-promises": "off",
    },
  },
  {
    files: ["*.js"],
    ...tseslint.configs.disableTypeChecked,
  },
);
