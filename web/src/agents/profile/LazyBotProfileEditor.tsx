// The bot profile editor loads when it first opens, not with the page.
import { lazyView } from "../../platform/lazyView";
import type { BotProfileEditorProps } from "./BotProfileEditor";

export const LazyBotProfileEditor = lazyView<BotProfileEditorProps>(() => import("./BotProfileEditor").then((m) => m.BotProfileEditor));
