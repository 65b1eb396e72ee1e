import type { Plugin } from "vite";
export interface ChatSocketTarget {
  url: string;
  relay: string;
}
export declare function defaultChatSocket(values: { tenantUrl?: string; tenantHost?: string }): ChatSocketTarget | null;
export declare const DEFAULT_CHAT_SOCKET_MARK: string;
export declare function bootChatSocketPlugin(): Plugin;
export declare const EVENT_CHECKS_MODULE_MARK: string;
export declare function eventChecksModuleUrl(bundle: Record<string, { type: string; fileName: string; names?: string[]; originalFileNames?: string[] }> | undefined, base?: string): string | null;
export declare function bootEventChecksPlugin(): Plugin;
