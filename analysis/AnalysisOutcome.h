#pragma once

// How an analysis run ended. The error text of a failed run is kept apart.
enum class AnalysisOutcome { Succeeded, Cancelled, Failed };
