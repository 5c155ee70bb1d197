/* Named fault points for the reliability tests.
 *
 * Only a build that defines QUARRY_FAULT_INJECTION carries them (the test copy of the plug-in);
 * everywhere else QUARRY_FAULT_POINT is nothing. In that build the environment variable
 * QUARRY_FAULT_INJECT=POINT[:KIND] makes the first pass through the point named POINT raise a
 * processor fault (KIND "fault", the default), a std::runtime_error ("exception") or a
 * std::bad_alloc ("alloc"); C code only ever gets the processor fault. */
#ifndef QUARRY_PLATFORM_FAULT_INJECTION_H
#define QUARRY_PLATFORM_FAULT_INJECTION_H

#ifdef QUARRY_FAULT_INJECTION

#ifdef __cplusplus
extern "C" void quarry_fault_point(const char *point, int mayThrow);
#define QUARRY_FAULT_POINT(point) quarry_fault_point(point, 1)
#else
void quarry_fault_point(const char *point, int mayThrow);
#define QUARRY_FAULT_POINT(point) quarry_fault_point(point, 0)
#endif

#else
#define QUARRY_FAULT_POINT(point) ((void)0)
#endif

#endif
