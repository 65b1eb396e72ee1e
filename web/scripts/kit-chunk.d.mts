export declare const KIT_ROOTS: readonly string[];
export declare const KIT_CHUNK_NAME: "kit";
export interface NpmLockfile {
  packages?: Record<string, { dependencies?: Record<string, string>; optionalDependencies?: Record<string, string> }>;
}
export declare function kitPackagePaths(lock: NpmLockfile): string[];
export declare function kitModuleTest(paths: readonly string[]): (id: string) => boolean;
export declare function kitModuleTestFor(lockPath: string): (id: string) => boolean;
export declare function kitChunkFile(manifest: Record<string, { file: string; name?: string; [key: string]: unknown }>): string | null;
export declare function checkKitChunk(manifest: Record<string, { file: string; name?: string; [key: string]: unknown }>, mainFiles: readonly string[]): string;
