// The lint's stack of page layers, checked on imports written into files of each layer.
import { join } from "node:path";
import { ESLint } from "eslint";
import { beforeAll, expect, test } from "vitest";

const web = join(import.meta.dirname, "..");
const RULE = "import-x/no-restricted-paths";

let eslint: ESLint;
beforeAll(() => {
  // Where an import points needs no type information, and a fixture is no file of the project, so
  // it is parsed without one; every other rule is left out.
  eslint = new ESLint({
    cwd: web,
    overrideConfig: { languageOptions: { parserOptions: { projectService: false } } },
    ruleFilter: ({ ruleId }) => ruleId === RULE,
  });
});

async function layerErrors(file: string, code: string): Promise<string[]> {
  const [result] = await eslint.lintText(code, { filePath: join(web, file) });
  return (result?.messages ?? []).map((message) => `${message.ruleId}: ${message.message}`);
}

test.each([
  ["shell imports agents (upward)", false, "src/shell/layerFixture.ts", 'import { AgentAvatar } from "../agents/AgentAvatar";\nexport const a = AgentAvatar;\n'],
  ["shell imports a type of agents", false, "src/shell/layerFixture.ts", 'import type { AgentAvatarProps } from "../agents/AgentAvatar";\nexport type A = AgentAvatarProps;\n'],
  ["shell imports chat (downward)", true, "src/shell/layerFixture.ts", 'import { isOpenChannel } from "../chat/channels";\nexport const a = isOpenChannel;\n'],
  ["workspaces imports agents", false, "src/workspaces/layerFixture.ts", 'import { AgentAvatar } from "../agents/AgentAvatar";\nexport const a = AgentAvatar;\n'],
  ["agents imports workspaces", true, "src/agents/layerFixture.ts", 'import { installedPluginIds } from "../workspaces/plugins/installed";\nexport const a = installedPluginIds;\n'],
  ["platform imports the composition root", false, "src/platform/layerFixture.ts", 'import { useShell } from "../app/shell";\nexport const a = useShell;\n'],
  ["the composition root imports every layer", true, "src/app/layerFixture.ts", 'import { AgentAvatar } from "../agents/AgentAvatar";\nimport { cn } from "../platform/ui/cn";\nexport const a = [AgentAvatar, cn];\n'],
  ["a test beside a shell module imports agents", true, "src/shell/layerFixture.test.ts", 'import { AgentAvatar } from "../agents/AgentAvatar";\nexport const a = AgentAvatar;\n'],
])("%s: passes %s", async (_name, passes, file, code) => {
  const errors = await layerErrors(file, code);
  if (passes) expect(errors).toEqual([]);
  else expect(errors).toEqual([expect.stringMatching(new RegExp(`^${RULE}: .*imports only the layers below it`))]);
});
