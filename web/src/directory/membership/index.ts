export * from "./roles";
export * from "./gate";
export * from "./joinLinks";
export * from "./useCommunityMembership";
