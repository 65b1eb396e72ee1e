// The bot profile editor loads when it first opens, not with the page.
import { Suspense, lazy } from "react";
import type { BotProfileEditorProps } from "./BotProfileEditor";

const BotProfileEditor = lazy(() => import("./BotProfileEditor").then((m) => ({ default: m.BotProfileEditor })));

export function LazyBotProfileEditor(props: BotProfileEditorProps) {
  return (
    <Suspense fallback={null}>
      <BotProfileEditor {...props} />
    </Suspense>
  );
}
