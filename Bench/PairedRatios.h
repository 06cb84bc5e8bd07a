// Times the sides of a comparison, a measured path and its baselines, once each in every
// benchmark iteration, and reports for chosen pairs of sides the median of the ratios that
// the iterations give, with their 10th and 90th percentiles as the spread. Both sides of a
// ratio run within one iteration, a moment apart, so a change of clock speed or of the other
// programs' load moves them alike. The sides run in the same order in every iteration, so
// that each always follows the same other side: were the order to turn, a side would follow
// itself now and then, its data still in the caches, and its ratios would split in two.
//
//     PairedRatios Pairs({"load", "floor", "walk"});
//     for (auto _ : State)
//         State.SetIterationTime(Pairs.Time(Load, Floor, Walk));
//     Pairs.Report(State, {{"load", "floor"}, {"floor", "walk"}});
//
// A side that returns a double times itself and answers its seconds, as one that runs in a
// child process does. Time returns the first side's seconds, for the benchmark's manual time.
// Report adds the counters "load/floor" (the median), "load/floor_p10", "load/floor_p90",
// each side's mean seconds as "load_s" and the number of iterations as "pairs".
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <initializer_list>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

class PairedRatios
{
public:
	explicit PairedRatios(std::initializer_list<const char*> SideNames) : Names(SideNames.begin(), SideNames.end()) {}

	template <class... FSides>
	double Time(FSides&&... Sides)
	{
		const Side Calls[] = {Side(Sides)...};
		if (sizeof...(Sides) != Names.size())
			std::abort(); // one callable for each named side
		std::vector<double>& Seconds = Times.emplace_back(Names.size());
		for (size_t Index = 0; Index < Names.size(); Index++)
			Seconds[Index] = Calls[Index].Run(Calls[Index].Callable);
		return Seconds[0];
	}

	void Report(benchmark::State& State, std::initializer_list<std::pair<const char*, const char*>> Ratios) const
	{
		if (Times.empty())
			return;
		for (const std::pair<const char*, const char*>& Ratio : Ratios)
		{
			const size_t Top = IndexOf(Ratio.first), Bottom = IndexOf(Ratio.second);
			std::vector<double> Values;
			for (const std::vector<double>& Seconds : Times)
				Values.push_back(Seconds[Top] / Seconds[Bottom]);
			std::sort(Values.begin(), Values.end());
			const std::string Name = std::string(Ratio.first) + "/" + Ratio.second;
			State.counters[Name] = At(Values, 0.5);
			State.counters[Name + "_p10"] = At(Values, 0.1);
			State.counters[Name + "_p90"] = At(Values, 0.9);
		}
		for (size_t Index = 0; Index < Names.size(); Index++)
		{
			double Total = 0;
			for (const std::vector<double>& Seconds : Times)
				Total += Seconds[Index];
			State.counters[Names[Index] + "_s"] = Total / double(Times.size());
		}
		State.counters["pairs"] = double(Times.size());
	}

private:
	// A side and the function that runs it and answers its seconds, the clock read right
	// around the side's own call.
	struct Side
	{
		template <class F>
		Side(F& Function) : Callable((void*)&Function), Run(&Timed<F>)
		{
		}
		void* Callable;
		double (*Run)(void*);
	};

	template <class F>
	static double Timed(void* Callable)
	{
		F& Function = *(F*)Callable;
		if constexpr (std::is_same_v<decltype(Function()), double>)
			return Function();
		else
		{
			const auto Start = std::chrono::steady_clock::now();
			Function();
			return std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
		}
	}

	size_t IndexOf(const char* Name) const
	{
		const auto Found = std::find(Names.begin(), Names.end(), Name);
		if (Found == Names.end())
			std::abort(); // a ratio names only sides of the comparison
		return size_t(Found - Names.begin());
	}

	// The value at Share of the sorted Values, nearest rank.
	static double At(const std::vector<double>& Values, double Share)
	{
		return Values[size_t(Share * double(Values.size() - 1) + 0.5)];
	}

	std::vector<std::string> Names;
	std::vector<std::vector<double>> Times; // per iteration, each side's seconds
};
